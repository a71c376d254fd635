/*
 * Plays the far end of an in-memory line in X-Modem and Y-Modem transfers for the engine tests.
 * ScriptedTerminal hooks the line's data events: it records each write of the engine with its
 * time, then, under m_mutex, hands the bytes to the subclass's onBytes and to an optional
 * observer. TerminalReceiver parses frames as they become whole and answers them, with options and
 * callbacks that change answers, hold ACKs or check EOTs. PurgingReceiver replays a receiver on
 * its own timeline, with per-byte arrival times, outages and damaged bytes, and resumes through
 * actions scheduled on the line. TerminalSender sends files block by block on each invitation,
 * with faults chosen per block and attempt, using frameBlock and headerData to build what it
 * sends.
 */
#include "ScriptedTerminal.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sendra/engine/BlockChecks.h"
#include "sendra/xfer/XferProtocol.h"

namespace enginetest {

using namespace sendra;
using platform::Duration;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The start byte is STX only for exactly kLargeBlock bytes of data, otherwise SOH; the number is
// the low byte of n, so n = 257 gives 0x01 with complement 0xFE, and the CRC goes high byte first.
Bytes frameBlock(long n, const Bytes& data, bool crc) {
    Bytes out;
    out.push_back(data.size() == kLargeBlock ? STX : SOH);
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(0xFF - (n & 0xFF)));
    out.insert(out.end(), data.begin(), data.end());
    if (crc) {
        const std::uint16_t c = Crc16(data);
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    } else {
        out.push_back(Checksum8(data));
    }
    return out;
}

// The name, one zero byte, then the fields, in a zero-filled kSmallBlock; name, zero and fields
// together must fit in it. For "a" and "5 0", bytes 0, 2, 3 and 4 hold a, 5, space and 0.
Bytes headerData(const std::string& name, const std::string& fields) {
    Bytes data(kSmallBlock, 0);
    std::copy(name.begin(), name.end(), data.begin());
    std::copy(fields.begin(), fields.end(), data.begin() + static_cast<long>(name.size()) + 1);
    return data;
}

// --- ScriptedTerminal ---

ScriptedTerminal::ScriptedTerminal(MemoryLine& line) : m_line(line) {
    // Each write is recorded with its time before onBytes answers it; the observer runs while
    // m_mutex is still held.
    m_line.setHook([this](const NearEvent& event) {
        if (event.kind != NearEvent::Kind::Data) return;
        std::lock_guard lock(m_mutex);
        m_writes.push_back({now(), event.bytes});
        onBytes(event.bytes);
        if (m_observer) m_observer(event.bytes);
    });
}

ScriptedTerminal::~ScriptedTerminal() {
    m_line.setHook(nullptr);
}

std::vector<NearWrite> ScriptedTerminal::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

// All writes joined in the order the engine made them.
Bytes ScriptedTerminal::received() const {
    std::lock_guard lock(m_mutex);
    Bytes all;
    for (const auto& w : m_writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
}

// The time of the first write, from index from on, that contains b anywhere; from counts writes,
// not bytes.
std::optional<Duration> ScriptedTerminal::timeOf(std::uint8_t b, std::size_t from) const {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = from; i < m_writes.size(); ++i)
        if (std::find(m_writes[i].bytes.begin(), m_writes[i].bytes.end(), b) !=
            m_writes[i].bytes.end())
            return m_writes[i].time;
    return std::nullopt;
}

std::size_t ScriptedTerminal::writeCount() const {
    std::lock_guard lock(m_mutex);
    return m_writes.size();
}

// Counts writes that consist of b alone, so an ACK inside a larger write is not counted.
int ScriptedTerminal::countSingle(std::uint8_t b) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_writes.begin(), m_writes.end(),
                      [b](const NearWrite& w) { return w.bytes.size() == 1 && w.bytes[0] == b; }));
}

void ScriptedTerminal::setObserver(std::function<void(const Bytes&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void ScriptedTerminal::send(const Bytes& bytes) {
    m_line.write(bytes);
}

void ScriptedTerminal::sendAfter(Duration delay, Bytes bytes) {
    m_line.writeAfter(delay, std::move(bytes));
}

// --- TerminalReceiver ---

TerminalReceiver::TerminalReceiver(MemoryLine& line, Options options)
    : ScriptedTerminal(line), m_options(options) {}

void TerminalReceiver::start() {
    // With an invitation of 0 the receiver stays silent until the engine sends something.
    if (m_options.invitation != 0) sendAfter(m_options.firstInvitation, {m_options.invitation});
}

void TerminalReceiver::setAnswer(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

void TerminalReceiver::setEotAnswer(std::function<std::optional<Bytes>(int)> answer) {
    std::lock_guard lock(m_mutex);
    m_eotAnswer = std::move(answer);
}

std::vector<ReceivedFrame> TerminalReceiver::frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<TerminalFile> TerminalReceiver::files() const {
    std::lock_guard lock(m_mutex);
    return m_files;
}

bool TerminalReceiver::batchEnded() const {
    std::lock_guard lock(m_mutex);
    return m_batchEnded;
}

int TerminalReceiver::eotCount() const {
    std::lock_guard lock(m_mutex);
    return m_eots;
}

int TerminalReceiver::cancelBytes() const {
    std::lock_guard lock(m_mutex);
    return m_cancels;
}

void TerminalReceiver::onBytes(const Bytes& bytes) {
    // While an EOT's quiet check is pending, incoming bytes are neither parsed nor kept.
    if (m_eotPending) {
        // Whatever follows an EOT within its quiet check makes it noise, and is noise too.
        m_eotSpoiled = true;
        return;
    }
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    parse();
}

std::size_t TerminalReceiver::frameLength(std::uint8_t start) const {
    // Three bytes of start, number and complement, then the data, then two CRC bytes or one
    // checksum byte; for STX in checksum mode this is 3 + kLargeBlock + 1.
    return 3 + (start == STX ? kLargeBlock : kSmallBlock) + (crcMode() ? 2 : 1);
}

// A frame is taken only once all its bytes are here; any other byte is dropped on its own, with
// EOT and CAN counted as they pass.
void TerminalReceiver::parse() {
    while (!m_pending.empty()) {
        const std::uint8_t b = m_pending.front();
        if (b == SOH || b == STX) {
            const std::size_t length = frameLength(b);
            if (m_pending.size() < length) return;
            takeFrame(length);
            continue;
        }
        m_pending.erase(m_pending.begin());
        if (b == EOT) onEot();
        if (b == CAN) ++m_cancels;
    }
}

void TerminalReceiver::takeFrame(std::size_t length) {
    const Bytes wire(m_pending.begin(), m_pending.begin() + static_cast<long>(length));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(length));

    ReceivedFrame frame;
    frame.start = wire[0];
    frame.number = wire[1];
    frame.complement = wire[2];
    const std::size_t size = wire[0] == STX ? kLargeBlock : kSmallBlock;
    frame.data.assign(wire.begin() + 3, wire.begin() + 3 + static_cast<long>(size));
    frame.crc = crcMode();
    frame.time = now();
    bool checkOk = false;
    if (frame.crc) {
        const std::uint16_t c = Crc16(frame.data);
        checkOk = wire[3 + size] == (c >> 8) && wire[4 + size] == (c & 0xFF);
    } else {
        checkOk = wire[3 + size] == Checksum8(frame.data);
    }
    // A frame counts as good only when both its check and its complement match.
    frame.checkOk = checkOk && frame.complement == 0xFF - frame.number;
    m_frames.push_back(frame);
    // Attempts are counted per number byte; the count is cleared at each new file and for a block
    // once it is accepted.
    const int attempt = ++m_attempts[frame.number];

    std::optional<Bytes> answer;
    // A scripted answer replaces the default one; it advances the transfer only when the frame is
    // good and the answer starts with ACK.
    if (m_answer) answer = m_answer(frame, attempt);
    if (answer) {
        const bool accepted = frame.checkOk && !answer->empty() && answer->front() == ACK;
        if (accepted) onGoodFrame(frame, false);
        // While a streamed file is open, the scripted answer waits behind the receiver's
        // processing time like any other.
        if (streaming() && m_inFile)
            sendStreamAnswer(*answer);
        else
            send(*answer);
        return;
    }
    if (!frame.checkOk) {
        send({NAK});
        return;
    }
    onGoodFrame(frame, true);
}

// With answer false, a scripted answer has already gone out, so reply() sends nothing while the
// file state still advances.
void TerminalReceiver::onGoodFrame(const ReceivedFrame& frame, bool answer) {
    auto reply = [&](Bytes bytes) {
        if (answer && !bytes.empty()) send(bytes);
    };
    if (!m_inFile) {
        m_attempts.clear();
        if (m_options.headers) {
            // A header whose name starts with a zero byte ends the batch.
            if (frame.data[0] == 0) {
                m_batchEnded = true;
                reply({ACK});
                return;
            }
            TerminalFile file;
            const auto end = std::find(frame.data.begin(), frame.data.end(), 0);
            file.name.assign(frame.data.begin(), end);
            auto last = frame.data.end();
            while (last != frame.data.begin() && *(last - 1) == 0) --last;
            // The header is kept up to its last nonzero byte, so the zero padding is dropped.
            file.header.assign(frame.data.begin(), last);
            m_files.push_back(file);
            m_inFile = true;
            m_expected = 1;
            m_fileEots = 0;
            // The ACK accepts the header, and the invitation then asks for the file's data.
            reply({ACK, m_options.invitation});
            return;
        }
        // Without headers, the first good frame opens an unnamed file and is then checked as block
        // 1 below.
        m_files.push_back({});
        m_inFile = true;
        m_expected = 1;
        m_fileEots = 0;
    }
    if (frame.number == m_expected) {
        m_attempts.erase(frame.number);
        auto& data = m_files.back().data;
        data.insert(data.end(), frame.data.begin(), frame.data.end());
        // Numbers wrap at 256: after block 255 the next expected number is 0.
        m_expected = (m_expected + 1) & 0xFF;
        // In streaming, lateStreamAcks takes precedence over streamAcks; held ACKs are sent before
        // the ACK of the EOT.
        if (!streaming())
            reply({ACK});
        else if (m_options.lateStreamAcks)
            ++m_heldAcks;
        else if (m_options.streamAcks)
            send({ACK});
        else if (answer && m_options.streamProcessing > platform::Duration::zero())
            sendStreamAnswer({ACK});
    } else if (frame.number == ((m_expected + 255) & 0xFF)) {
        // With 0 expected, (0 + 255) & 0xFF is 255, so block 255 sent again gets another ACK and
        // is not appended.
        reply({ACK});  // a repeat: the sender missed our ACK
    } else {
        // Any other number is answered with NAK.
        reply({NAK});
    }
}

void TerminalReceiver::sendStreamAnswer(Bytes bytes) {
    if (m_options.streamProcessing <= Duration::zero()) {
        send(bytes);
        return;
    }
    // Answers queue one after another: with 10 ms of processing, two answers asked for at time 0
    // leave at 10 ms and 20 ms; an empty answer still takes its turn.
    m_busyUntil = std::max(m_busyUntil, now()) + m_options.streamProcessing;
    if (!bytes.empty()) m_line.writeAt(m_busyUntil, std::move(bytes));
}

void TerminalReceiver::onEot() {
    ++m_eots;
    ++m_fileEots;
    // Outside streaming, with eotQuiet set, the EOT is answered only after latency plus eotQuiet
    // with nothing else arriving.
    if (m_options.eotQuiet > Duration::zero() && !streaming()) {
        m_eotPending = true;
        m_eotSpoiled = false;
        const Duration check = now() + m_options.latency + m_options.eotQuiet;
        m_line.at(check, [this](MemoryLine&) {
            // The check runs later from the line's schedule, so it takes the lock that the hook
            // would have held.
            std::lock_guard lock(m_mutex);
            m_eotPending = false;
            if (m_eotSpoiled) {
                // Noise: the sender is asked to say it again.
                sendAfter(m_options.latency, {NAK});
                return;
            }
            answerEot();
        });
        return;
    }
    answerEot();
}

void TerminalReceiver::answerEot() {
    if (m_eotAnswer) {
        // The callback sees the total EOT count over all files; returning nullopt falls through to
        // the default answer.
        if (auto answer = m_eotAnswer(m_eots)) {
            send(*answer);
            return;
        }
    }
    // nakFirstEot rejects the first EOT of each file, so the sender must repeat it.
    if (m_options.nakFirstEot && m_fileEots == 1 && !streaming()) {
        send({NAK});
        return;
    }
    m_inFile = false;
    m_fileEots = 0;
    // Held ACKs come first, then the EOT's own ACK, then the invitation; three held ACKs with
    // headers give four ACKs and the invitation.
    Bytes answer(static_cast<std::size_t>(m_heldAcks), ACK);
    m_heldAcks = 0;
    answer.push_back(ACK);
    if (m_options.headers && m_options.invitation != 0) answer.push_back(m_options.invitation);
    if (streaming() && m_options.streamProcessing > Duration::zero()) {
        sendStreamAnswer(answer);
        return;
    }
    if (m_options.latency > Duration::zero()) {
        sendAfter(m_options.latency, answer);
        return;
    }
    send(answer);
}

// --- PurgingReceiver ---

PurgingReceiver::PurgingReceiver(MemoryLine& line, Options options)
    : ScriptedTerminal(line),
      m_options(options),
      m_byteTime(std::chrono::duration_cast<Duration>(
          std::chrono::duration<double>(10.0 / std::max(options.rate, 1)))) {}

PurgingReceiver::~PurgingReceiver() {
    std::lock_guard lock(m_mutex);
    // Clearing m_alive under the lock makes any still-scheduled run() action return without
    // touching this object.
    m_alive.reset();
}

// The receiver's own time starts at the clock's time now; it then invites the header and runs
// until it needs more input.
void PurgingReceiver::start() {
    std::lock_guard lock(m_mutex);
    m_t = now();
    beginHeader();
    run();
}

std::vector<TerminalFile> PurgingReceiver::files() const {
    std::lock_guard lock(m_mutex);
    return m_files;
}

bool PurgingReceiver::batchEnded() const {
    std::lock_guard lock(m_mutex);
    return m_batchEnded;
}

bool PurgingReceiver::gaveUp() const {
    std::lock_guard lock(m_mutex);
    return m_gaveUp;
}

int PurgingReceiver::purges() const {
    std::lock_guard lock(m_mutex);
    return m_purges;
}

std::vector<Duration> PurgingReceiver::rejections() const {
    std::lock_guard lock(m_mutex);
    return m_rejections;
}

std::vector<Duration> PurgingReceiver::blockStarts() const {
    std::lock_guard lock(m_mutex);
    return m_blockStarts;
}

bool PurgingReceiver::inOutage(Duration t) const {
    // The outage covers its start but not its end.
    return m_dead && t >= m_dead->first && t < m_dead->second;
}

void PurgingReceiver::onBytes(const Bytes& bytes) {
    for (std::uint8_t b : bytes) {
        // Bytes queue on the line: with no latency and 1 ms per byte, three bytes written at 0
        // arrive at 1, 2 and 3 ms.
        const Duration at = std::max(m_lastArrival, now() + m_options.latency) + m_byteTime;
        m_lastArrival = at;
        ++m_engineBytes;
        // Bytes are counted from 1, and the outage starts its delay after the arrival of byte
        // afterBytes.
        if (m_options.outage && m_engineBytes == m_options.outage->afterBytes) {
            const Duration from = at + m_options.outage->delay;
            m_dead = std::make_pair(from, from + m_options.outage->length);
        }
        if (inOutage(at)) continue;
        // The listed positions are damaged by flipping bits with 0x5A.
        if (std::find(m_options.damageBytes.begin(), m_options.damageBytes.end(), m_engineBytes) !=
            m_options.damageBytes.end())
            b ^= 0x5A;
        m_in.push_back({at, b});
    }
    run();
}

void PurgingReceiver::read(Duration timeout) {
    // The deadline counts from the receiver's own time, not from the clock's time now.
    m_deadline = m_t + timeout;
}

void PurgingReceiver::run() {
    // One step at a time, each at the receiver's own time: a byte that arrives before the
    // read's deadline is taken (also one that arrives later than the clock's time now, as
    // nothing the engine writes later can overtake it); a deadline is taken as a time-out
    // only once the clock has reached it.
    while (m_state != State::Done) {
        int c = kTimeout;
        if (m_next < m_in.size() && m_in[m_next].at <= m_deadline) {
            m_t = std::max(m_t, m_in[m_next].at);
            c = m_in[m_next++].byte;
        } else if (m_deadline <= now()) {
            m_t = m_deadline;
        } else {
            // Only one action is scheduled per deadline; the weak pointer tells it whether the
            // receiver still exists.
            if (m_scheduled != m_deadline) {
                m_scheduled = m_deadline;
                std::weak_ptr<int> alive = m_alive;
                m_line.at(m_deadline, [this, alive](MemoryLine&) {
                    if (alive.expired()) return;
                    std::lock_guard lock(m_mutex);
                    if (m_alive) run();
                });
            }
            return;
        }
        step(c);
    }
}

// The answer leaves serially from the receiver's time plus latency; bytes landing in an outage are
// lost, and the rest arrive in one write at the last byte's time, not earlier than now.
void PurgingReceiver::sendLine(Bytes bytes) {
    Duration at = m_t + m_options.latency;
    Bytes through;
    for (std::uint8_t b : bytes) {
        at += m_byteTime;
        if (!inOutage(at)) through.push_back(b);
    }
    if (!through.empty()) m_line.writeAt(std::max(at, now()), std::move(through));
}

void PurgingReceiver::purgeLine() {
    // What has arrived so far is thrown away.
    while (m_next < m_in.size() && m_in[m_next].at <= m_t) ++m_next;
}

// Invites with CRC_INVITE, drops what has already arrived, and waits up to 10 s for a header
// block.
void PurgingReceiver::beginHeader() {
    m_header = true;
    m_firstSec = true;
    sendLine({CRC_INVITE});
    purgeLine();
    beginSector(std::chrono::seconds(10));
}

void PurgingReceiver::beginSector(Duration maxtime) {
    m_errors = 0;
    m_lastRx = 0;
    m_maxtime = maxtime;
    m_state = State::SecStart;
    read(m_maxtime);
}

void PurgingReceiver::nextDataSector(std::uint8_t answer) {
    sendLine({answer});
    purgeLine();
    // Waits 5 s, or 13 s when the sector number is a multiple of 128: 128, 256 and so on.
    beginSector((m_sectnum & 0x7F) != 0 ? std::chrono::seconds(5) : std::chrono::seconds(13));
}

void PurgingReceiver::humbug() {
    // Reads until the line has been quiet for the quiet time or 1000 bytes have been thrown away.
    m_lastRx = 0;
    m_purgeLeft = 1000;
    m_state = State::Purge;
    read(m_options.quiet);
}

void PurgingReceiver::afterError() {
    // The tenth error sends ten CANs and ten backspaces, then gives up.
    if (++m_errors >= 10) {
        Bytes cancel(10, CAN);
        cancel.insert(cancel.end(), 10, 0x08);
        sendLine(cancel);
        finish(false);
        return;
    }
    m_state = State::SecStart;
    read(m_maxtime);
}

void PurgingReceiver::finish(bool ok) {
    m_gaveUp = !ok;
    m_state = State::Done;
}

void PurgingReceiver::step(int c) {
    using namespace std::chrono_literals;
    // Each call handles one byte or kTimeout for the current state and then either sets the next
    // read or ends.
    switch (m_state) {
        case State::SecStart:
            if (c == STX || c == SOH) {
                m_blockStarts.push_back(m_t);
                m_blockLen = c == STX ? kLargeBlock : kSmallBlock;
                m_state = State::Number;
                read(1s);
            } else if (c == EOT) {
                m_state = State::EotCheck;
                read(1s);
            } else if (c == CAN) {
                // Two CANs in a row end the transfer; a single one only counts as an error.
                if (m_lastRx == CAN) {
                    finish(false);
                    return;
                }
                m_lastRx = CAN;
                afterError();
            } else {
                humbug();  // a time-out or a stray byte
            }
            return;
        case State::Number:
            m_number = c;
            m_state = State::Complement;
            read(1s);
            return;
        case State::Complement:
            // Number and complement must add up to 0xFF, as 3 and 252 do.
            if (m_number == kTimeout || c == kTimeout || m_number + c != 0xFF) {
                humbug();
                return;
            }
            m_body.clear();
            m_state = State::Body;
            read(1s);
            return;
        case State::Body:
            if (c == kTimeout) {
                humbug();
                return;
            }
            m_body.push_back(static_cast<std::uint8_t>(c));
            // Once m_blockLen data bytes are in, the next two bytes are the check.
            if (m_body.size() == m_blockLen) m_state = State::Check1;
            read(1s);
            return;
        case State::Check1:
            if (c == kTimeout) {
                humbug();
                return;
            }
            m_check1 = c;
            m_state = State::Check2;
            read(1s);
            return;
        case State::Check2: {
            // Two check bytes are always read and compared against the CRC.
            const std::uint16_t crc = Crc16(m_body);
            if (c == kTimeout || m_check1 != (crc >> 8) || c != (crc & 0xFF)) {
                humbug();
                return;
            }
            m_firstSec = false;
            sectorDone(m_number);
            return;
        }
        case State::EotCheck:
            // An EOT is accepted only when a second of silence follows it.
            if (c == kTimeout)
                sectorDone(-1);
            else
                humbug();
            return;
        case State::Purge:
            if (c != kTimeout && --m_purgeLeft > 0) {
                read(m_options.quiet);
                return;
            }
            ++m_purges;
            // The first sector of a header or file is invited again with CRC_INVITE; later sectors
            // get NAK and a shorter 4 s wait.
            if (m_firstSec) {
                sendLine({CRC_INVITE});
            } else {
                m_maxtime = 4s;
                sendLine({NAK});
            }
            // The time recorded is when the one-byte answer would arrive; an answer lost in an
            // outage is not recorded.
            if (!inOutage(m_t + m_options.latency + m_byteTime))
                m_rejections.push_back(m_t + m_options.latency + m_byteTime);
            afterError();
            return;
        case State::Done:
            return;
    }
}

void PurgingReceiver::sectorDone(int sector) {
    if (m_header) {
        if (sector == -1) {  // an EOT where a header belongs: it was ours, the sender missed it
            sendLine({ACK});
            beginHeader();
            return;
        }
        // In the header phase only sector 0 is accepted.
        if (sector != 0) {
            finish(false);
            return;
        }
        sendLine({ACK});
        // An empty name in the header ends the batch.
        if (m_body[0] == 0) {
            m_batchEnded = true;
            finish(true);
            return;
        }
        TerminalFile file;
        file.name.assign(m_body.begin(), std::find(m_body.begin(), m_body.end(), 0));
        m_files.push_back(file);
        m_header = false;
        m_firstSec = true;
        m_sectnum = 0;
        nextDataSector(CRC_INVITE);
        return;
    }
    // m_sectnum is not masked: at 255 the next sector is 0, and m_sectnum becomes 256, which leads
    // to the 13 s wait.
    if (sector == ((m_sectnum + 1) & 0xFF)) {
        ++m_sectnum;
        auto& data = m_files.back().data;
        data.insert(data.end(), m_body.begin(), m_body.end());
    } else if (sector == -1) {
        sendLine({ACK});
        beginHeader();
        return;
    } else if (sector != (m_sectnum & 0xFF)) {
        finish(false);  // out of sequence
        return;
    }
    // A repeat of the current sector is acknowledged again without appending its data.
    nextDataSector(ACK);
}

// --- TerminalSender ---

TerminalSender::TerminalSender(MemoryLine& line, std::vector<File> files, Options options)
    : ScriptedTerminal(line), m_files(std::move(files)), m_options(options) {
    // The first file's block layout is built before any invitation arrives.
    nextFile();
}

void TerminalSender::setFault(Fault fault) {
    std::lock_guard lock(m_mutex);
    m_fault = std::move(fault);
}

// Block n is sent once more after its first ACK.
void TerminalSender::repeatAfterAck(long n) {
    std::lock_guard lock(m_mutex);
    m_repeats.push_back(n);
}

std::vector<TerminalSender::Sent> TerminalSender::sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

// The index of the current file, which advances each time an EOT is acknowledged.
std::size_t TerminalSender::filesConfirmed() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

bool TerminalSender::finished() const {
    std::lock_guard lock(m_mutex);
    return m_state == State::Done;
}

std::uint8_t TerminalSender::invitationSeen() const {
    std::lock_guard lock(m_mutex);
    return m_invitation;
}

void TerminalSender::onBytes(const Bytes& bytes) {
    for (std::uint8_t b : bytes) onByte(b);
}

long TerminalSender::blockCount() const {
    return static_cast<long>(m_layout.size());
}

void TerminalSender::nextFile() {
    m_layout.clear();
    // Past the last file the layout stays empty.
    if (m_file >= m_files.size()) return;
    const auto& data = m_files[m_file].data;
    // An empty file has no blocks unless emptyFileBlock asks for one padding block.
    if (data.empty() && m_options.emptyFileBlock) m_layout.emplace_back(0, kSmallBlock);
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t left = data.size() - at;
        const std::uint32_t size =
            m_options.use1k && left >= kLargeBlock ? kLargeBlock : kSmallBlock;
        m_layout.emplace_back(at, size);
        at += std::min<std::size_t>(size, left);
    }
    m_attempts.clear();
    m_eotsSent = 0;
}

// Blocks are numbered from 1; the part beyond the data is filled with SUB.
Bytes TerminalSender::blockData(long n, std::uint32_t& size) const {
    const auto& [offset, blockSize] = m_layout[static_cast<std::size_t>(n - 1)];
    const auto& data = m_files[m_file].data;
    size = blockSize;
    Bytes block(blockSize, SUB);
    const std::size_t take = std::min<std::size_t>(blockSize, data.size() - offset);
    std::copy_n(data.begin() + static_cast<long>(offset), take, block.begin());
    return block;
}

void TerminalSender::onByte(std::uint8_t b) {
    // After Silence or Noise, nothing the engine sends is answered any more.
    if (m_silent) return;
    const bool invitation = b == CRC_INVITE || b == G_INVITE || b == NAK;
    switch (m_state) {
        case State::WaitHeaderInvite:
            if (!invitation) return;
            m_invitation = b;
            m_crc = b != NAK;
            m_stream = b == G_INVITE;
            if (m_options.headers) {
                sendHeader();
            } else {
                m_state = State::WaitDataInvite;
                // Without headers, the same byte is handled again as the invitation for data.
                onByte(b);
            }
            return;
        case State::WaitHeaderAck:
            if (b != ACK) {
                // As sb does: a rejection or a new invitation asks for the header again.
                if (b == NAK || b == CRC_INVITE) sendHeader();
                return;
            }
            // After the ACK of the empty header that ends the batch, the sender is done.
            m_state = m_file < m_files.size() ? State::WaitDataInvite : State::Done;
            return;
        case State::WaitDataInvite:
            if (!invitation) return;
            m_crc = b != NAK;
            m_stream = b == G_INVITE;
            if (m_stream) {
                streamRest();
                return;
            }
            m_block = 1;
            // An empty file gets an EOT at once.
            if (blockCount() == 0) {
                send({EOT});
                ++m_eotsSent;
                m_state = State::WaitEotAck;
                return;
            }
            sendBlock(m_block);
            return;
        case State::WaitBlockAck:
            if (b == NAK || b == CRC_INVITE) {
                sendBlock(m_block);
                return;
            }
            if (b != ACK) return;
            if (m_loseAnswer) {
                m_loseAnswer = false;  // it never arrived: wait on
                return;
            }
            if (auto it = std::find(m_repeats.begin(), m_repeats.end(), m_block);
                it != m_repeats.end()) {
                m_repeats.erase(it);
                sendBlock(m_block);  // as if our ACK had been lost
                return;
            }
            if (++m_block <= blockCount()) {
                sendBlock(m_block);
                return;
            }
            send({EOT});
            ++m_eotsSent;
            m_state = State::WaitEotAck;
            return;
        case State::WaitEotAck:
            // Outside streaming, a NAK to the EOT brings the EOT again.
            if (b == NAK && !m_stream) {
                send({EOT});
                ++m_eotsSent;
                return;
            }
            if (b != ACK) return;
            // In streaming, m_block counts the ACKs still awaited; an ACK that arrives when it is
            // 0 confirms the EOT.
            if (m_stream && m_block > 0) {
                --m_block;  // the ACKs of the streamed blocks come first
                return;
            }
            ++m_file;
            m_block = 0;
            nextFile();
            // Without headers, the sender ends after one file.
            m_state = m_options.headers ? State::WaitHeaderInvite : State::Done;
            return;
        case State::Done:
            return;
    }
}

void TerminalSender::sendHeader() {
    Bytes data(kSmallBlock, 0);
    // Past the last file, the header stays all zero, which ends the batch.
    if (m_file < m_files.size()) {
        const File& f = m_files[m_file];
        char stamp[64];
        // Size in decimal and modification time in octal: size 5 and time 8 give "5 10".
        std::snprintf(stamp, sizeof stamp, "%zu %llo", f.data.size(),
                      static_cast<unsigned long long>(f.modified));
        data = headerData(f.name, f.fields ? *f.fields : std::string(stamp));
    }
    // beforeHeader and damageHeaderStart each apply only to the first header sent.
    Bytes wire = std::exchange(m_options.beforeHeader, {});
    Bytes frame = frameBlock(0, data, m_crc);
    if (std::exchange(m_options.damageHeaderStart, false)) frame[0] = 0x03;
    wire.insert(wire.end(), frame.begin(), frame.end());
    send(wire);
    m_state = State::WaitHeaderAck;
}

void TerminalSender::sendBlock(long n) {
    const int attempt = ++m_attempts[n];
    // Each send is recorded with its attempt number and the count of the engine's writes so far.
    m_sent.push_back({n, attempt, now(), writeCount()});
    const BlockFault fault = m_fault ? m_fault(n, attempt) : BlockFault::None;
    m_state = State::WaitBlockAck;
    // Silence stops all answers, including the ones to this block.
    if (fault == BlockFault::Silence) {
        m_silent = true;
        return;
    }
    if (fault == BlockFault::Cancel) {
        send({CAN, CAN});
        m_state = State::Done;
        return;
    }
    if (fault == BlockFault::Noise) {
        m_silent = true;
        send({m_crc ? STX : SOH, static_cast<std::uint8_t>(n)});
        // Every 10 ms for ten minutes of line time: longer than any wait of the engine.
        for (int i = 1; i <= 60000; ++i)
            m_line.writeAfter(std::chrono::milliseconds(10 * i), {0x55});
        return;
    }
    m_loseAnswer = fault == BlockFault::LoseAnswer;
    std::uint32_t size = 0;
    Bytes wire = frameBlock(n, blockData(n, size), m_crc);
    // BadCheck changes the last check byte and BadComplement the complement; the rest of the frame
    // stays intact.
    if (fault == BlockFault::BadCheck) wire.back() ^= 0x5A;
    if (fault == BlockFault::BadComplement) wire[2] ^= 0x01;
    const std::size_t checkSize = m_crc ? 2 : 1;
    if (fault == BlockFault::NoCheck) wire.resize(wire.size() - checkSize);
    // Pieces sends the start and number at once, the rest up to the check 150 ms later, and the
    // check 300 ms later.
    if (fault == BlockFault::Pieces) {
        const auto checkAt = wire.end() - static_cast<std::ptrdiff_t>(checkSize);
        send({wire[0], wire[1]});
        m_line.writeAfter(std::chrono::milliseconds(150), Bytes(wire.begin() + 2, checkAt));
        m_line.writeAfter(std::chrono::milliseconds(300), Bytes(checkAt, wire.end()));
        return;
    }
    send(wire);
}

// Every block goes out CRC-framed in one write together with the EOT, and each is recorded as an
// attempt.
void TerminalSender::streamRest() {
    Bytes all;
    for (long n = 1; n <= blockCount(); ++n) {
        std::uint32_t size = 0;
        m_sent.push_back({n, ++m_attempts[n], now(), writeCount()});
        const Bytes wire = frameBlock(n, blockData(n, size), true);
        all.insert(all.end(), wire.begin(), wire.end());
    }
    all.push_back(EOT);
    ++m_eotsSent;
    m_block = blockCount();  // ACKs still to come before the EOT's
    m_state = State::WaitEotAck;
    send(all);
}

}  // namespace enginetest
