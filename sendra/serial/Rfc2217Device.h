#pragma once
// The network port backend: a serial port of a remote server reached as
// "rfc2217://host:port", spoken to with Telnet's Com Port Control option (RFC 2217).
//
// Rate, data format, flow control, DTR/RTS, break and purges travel as COM-PORT-OPTION
// commands; the server's modem-state and line-state notifications become the modem status,
// the line errors and the CTS/DSR/ERR line events. Data travels with 0xFF escaped. A rate
// change waits for the server's answer and fails when the server does not confirm the rate
// within two seconds.
//
// "Sent" means handed to the connection: the server owns the bytes from then on, so drain
// and flush have nothing to wait for.

#include <array>
#include <thread>

#include "platform/TcpSocket.h"
#include "sendra/serial/QueuedCommDevice.h"
#include "sendra/serial/Rfc2217Codec.h"

namespace sendra {

class Rfc2217Device final : public QueuedCommDevice {
public:
    Rfc2217Device() = default;
    ~Rfc2217Device() override;

    platform::Clock& clock() override { return platform::systemClock(); }

    // Connects, agrees on binary mode and the Com Port option, and subscribes to the
    // modem and line state. InvalidName (123) for a malformed name, the connection's error,
    // or NotSupported (50) when the server refuses the option.
    SysError open(const std::string& portName) override;
    void close() override;
    SysError setState(const DCB& dcb) override;
    SysError write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                   platform::Event& abort, DWORD& written) override;
    SysError drain(platform::Event& abort) override;
    SysError flush(platform::Event& abort) override { return drain(abort); }
    SysError purge(DWORD flags) override;
    SysError escape(DWORD function) override;
    SysError modemStatus(DWORD& status) override;

private:
    void pumpBody();
    void handleLocked(const rfc2217::Item& item, rfc2217::Bytes& reply);
    void handleComPortLocked(std::uint8_t command, std::span<const std::uint8_t> value);
    SysError send(const rfc2217::Bytes& bytes);
    // Waits until `done` (called under the lock) is true, the line fails, or the time-out.
    template <typename Pred>
    bool waitFor(Pred done, platform::Duration timeout);
    void onRxSpace() override { m_rxSpace.set(); }

    platform::TcpSocket m_socket;
    std::thread m_pump;
    platform::Event m_stop;
    platform::Event m_rxSpace;
    platform::Event m_answer;  // set on every answer of the server
    std::mutex m_sendMutex;

    // Under m_mutex:
    rfc2217::Negotiator m_telnet;
    std::array<unsigned, 32> m_answers{};  // count of server answers per command
    std::uint32_t m_serverBaud = 0;
    bool m_modemKnown = false;
    bool m_modemWaited = false;
    bool m_binaryOut = true;
};

}  // namespace sendra
