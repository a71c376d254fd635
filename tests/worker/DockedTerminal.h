#pragma once
// A Veltrix terminal docked in the emulated cradle, receiving a Y-Modem batch: it invites
// with 'C' every second until a header comes, checks number, complement and CRC-16 of every
// block, answers ACK or NAK, answers the first EOT of a file with NAK and the second with
// ACK, and keeps the files it assembled. It runs on the line's clock: it looks at what the
// cradle passed on after every write of the PC and every 5 ms while a batch is open.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sendra/serial/MemoryLine.h"
#include "sim/emuline/MemoryLineCradle.h"

namespace sendra::test {

class DockedTerminal {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct File {
        std::string name;
        std::size_t length = 0;
        Bytes data;
    };
    static constexpr auto kTick = std::chrono::milliseconds(5);
    static constexpr auto kInviteEvery = std::chrono::seconds(1);

    DockedTerminal(MemoryLine& line, emu::MemoryLineCradle& cradle)
        : m_line(line), m_cradle(cradle), m_state(std::make_shared<State>()) {
        m_state->self = this;
        m_cradle.setObserver([s = m_state](const NearEvent&) { poke(s); });
    }
    ~DockedTerminal() {
        m_cradle.setObserver({});
        std::lock_guard lock(m_state->mutex);
        m_state->self = nullptr;
    }
    DockedTerminal(const DockedTerminal&) = delete;
    DockedTerminal& operator=(const DockedTerminal&) = delete;

    // Opens a batch: invitations start now.
    void receiveBatch() {
        std::lock_guard lock(m_state->mutex);
        m_phase = Phase::Header;
        m_lastInvite = m_line.clock().now() - kInviteEvery;
        tickLocked();
    }
    // Called on the PC's thread after each good data block (its number from 1); the
    // terminal's lock is held.
    void onBlock(std::function<void(long)> callback) {
        std::lock_guard lock(m_state->mutex);
        m_onBlock = std::move(callback);
    }

    std::vector<File> files() const {
        std::lock_guard lock(m_state->mutex);
        return m_files;
    }
    bool batchEnded() const {
        std::lock_guard lock(m_state->mutex);
        return m_batchEnded;
    }
    int cancelBytes() const {
        std::lock_guard lock(m_state->mutex);
        return m_cancels;
    }

private:
    enum class Phase { Off, Header, Data };
    static constexpr std::uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15,
                                  CAN = 0x18;

    // What the line's callbacks hold: they may outlive the terminal.
    struct State {
        std::recursive_mutex mutex;
        DockedTerminal* self = nullptr;
    };

    static void poke(const std::shared_ptr<State>& s) {
        std::lock_guard lock(s->mutex);
        if (s->self) s->self->tickLocked();
    }

    void tickLocked() {
        const Bytes in = m_cradle.takeForTerminal();
        m_in.insert(m_in.end(), in.begin(), in.end());
        parse();
        if (m_phase == Phase::Header &&
            m_line.clock().now() - m_lastInvite >= platform::Duration(kInviteEvery)) {
            send({'C'});
        }
        if (m_phase != Phase::Off && !m_tickScheduled) {
            m_tickScheduled = true;
            m_line.at(m_line.clock().now() + kTick, [s = m_state](MemoryLine&) {
                std::lock_guard lock(s->mutex);
                if (!s->self) return;
                s->self->m_tickScheduled = false;
                s->self->tickLocked();
            });
        }
    }

    void send(Bytes bytes) {
        if (!bytes.empty() && bytes.back() == 'C') m_lastInvite = m_line.clock().now();
        m_cradle.terminalWrite(bytes);
    }

    static std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
        std::uint16_t crc = 0;
        for (std::size_t i = 0; i < size; ++i) {
            crc ^= static_cast<std::uint16_t>(data[i] << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(crc << 1);
        }
        return crc;
    }

    void parse() {
        while (!m_in.empty() && m_phase != Phase::Off) {
            const std::uint8_t b = m_in.front();
            if (b == SOH || b == STX) {
                const std::size_t size = b == SOH ? 128 : 1024;
                if (m_in.size() < size + 5) return;
                Bytes frame(m_in.begin(), m_in.begin() + static_cast<long>(size + 5));
                m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(size + 5));
                onFrame(frame, size);
            } else if (b == EOT) {
                m_in.erase(m_in.begin());
                onEot();
            } else {
                if (b == CAN) ++m_cancels;
                m_in.erase(m_in.begin());
            }
        }
    }

    void onFrame(const Bytes& frame, std::size_t size) {
        const std::uint8_t* data = frame.data() + 3;
        const unsigned crc = (frame[size + 3] << 8) | frame[size + 4];
        if ((frame[1] ^ frame[2]) != 0xFF || crc16(data, size) != crc) {
            send({NAK});
            return;
        }
        const int number = frame[1];
        if (m_phase == Phase::Header) {
            if (number != 0) {
                send({NAK});
                return;
            }
            const std::string name(reinterpret_cast<const char*>(data));
            if (name.empty()) {
                m_batchEnded = true;
                m_phase = Phase::Off;
                send({ACK});
                return;
            }
            File file;
            file.name = name;
            file.length =
                std::stoul(std::string(reinterpret_cast<const char*>(data) + name.size() + 1));
            m_files.push_back(std::move(file));
            m_phase = Phase::Data;
            m_expected = 1;
            m_eots = 0;
            send({ACK, 'C'});
            return;
        }
        if (number == static_cast<int>(m_expected & 0xFF)) {
            File& file = m_files.back();
            file.data.insert(file.data.end(), data, data + size);
            if (m_onBlock) m_onBlock(m_expected);
            ++m_expected;
            send({ACK});
        } else if (number == static_cast<int>((m_expected - 1) & 0xFF)) {
            send({ACK});  // a repeat: the sender missed our ACK
        } else {
            send({NAK});
        }
    }

    void onEot() {
        if (m_phase != Phase::Data) return;
        if (++m_eots == 1) {
            send({NAK});
            return;
        }
        File& file = m_files.back();
        if (file.data.size() > file.length) file.data.resize(file.length);
        m_phase = Phase::Header;
        send({ACK, 'C'});
    }

    MemoryLine& m_line;
    emu::MemoryLineCradle& m_cradle;
    std::shared_ptr<State> m_state;
    std::function<void(long)> m_onBlock;
    Phase m_phase = Phase::Off;
    Bytes m_in;
    std::vector<File> m_files;
    long m_expected = 1;
    int m_eots = 0;
    int m_cancels = 0;
    bool m_batchEnded = false;
    bool m_tickScheduled = false;
    platform::Duration m_lastInvite{};
};

}  // namespace sendra::test
