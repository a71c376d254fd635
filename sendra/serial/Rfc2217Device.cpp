/*
 * Runs a serial device over a Telnet connection with the RFC 2217 com port option, on the receive
 * queue, modem state and event word of the base class. open connects, negotiates BINARY, SGA and
 * the com port option, then subscribes to modem and line state. A pump thread reads the socket,
 * splits it with the parser, and handles the items under m_mutex: it queues data, answers
 * negotiations and records the server's answers. Each answer sets m_answer, so waitFor callers
 * check their condition again. Control sequences and data leave through m_sendMutex, so sends
 * never interleave. close stops the pump before it closes the socket.
 */
#include "sendra/serial/Rfc2217Device.h"

#include <chrono>

#include "platform/FdWait.h"
#include "sendra/serial/CommTimeouts.h"
#include "sendra/serial/PortName.h"

namespace sendra {

using namespace std::chrono_literals;
using namespace rfc2217::telnet;
namespace rfc = rfc2217;
namespace err = platform::err;
using platform::Duration;
using platform::FdWaitResult;

namespace {

// Limits for the blocking steps: connecting, agreeing on the com port option, the answer to
// setState, the first modem notification, and control sends.
constexpr Duration kConnectTimeout = 5s;
constexpr Duration kNegotiationTimeout = 3s;
constexpr Duration kAnswerTimeout = 2s;
constexpr Duration kModemStateTimeout = 500ms;
constexpr Duration kControlSendTimeout = 5s;

// Only these four line-state bits have CE_ counterparts (see lineErrors). open subscribes to this
// mask.
constexpr std::uint8_t kLineErrorMask = rfc::linestate::BREAK | rfc::linestate::FRAMING |
                                        rfc::linestate::PARITY | rfc::linestate::OVERRUN;

// Any other value, NOPARITY included, is sent as NONE.
std::uint8_t parityValue(std::uint8_t parity) {
    switch (parity) {
        case ODDPARITY:
            return rfc::parity::ODD;
        case EVENPARITY:
            return rfc::parity::EVEN;
        case MARKPARITY:
            return rfc::parity::MARK;
        case SPACEPARITY:
            return rfc::parity::SPACE;
        default:
            return rfc::parity::NONE;
    }
}

// ONESTOPBIT and any unknown value are sent as ONE.
std::uint8_t stopValue(std::uint8_t stopBits) {
    switch (stopBits) {
        case TWOSTOPBITS:
            return rfc::stopsize::TWO;
        case ONE5STOPBITS:
            return rfc::stopsize::ONE_AND_HALF;
        default:
            return rfc::stopsize::ONE;
    }
}

// TIMEOUT, DATA_READY and the transmitter bits carry no CE_ error and are ignored.
DWORD lineErrors(std::uint8_t state) {
    DWORD ce = 0;
    if (state & rfc::linestate::FRAMING) ce |= CE_FRAME;
    if (state & rfc::linestate::PARITY) ce |= CE_RXPARITY;
    if (state & rfc::linestate::OVERRUN) ce |= CE_OVERRUN;
    if (state & rfc::linestate::BREAK) ce |= CE_BREAK;
    return ce;
}

// Bytes of `encoded` up to which whole data bytes were sent, so that a cut never leaves
// half an escape pair on the connection; also the count of data bytes they carry.
std::size_t wholeUnits(const rfc::Bytes& encoded, std::size_t sent, bool binary, DWORD& dataBytes) {
    // Walks whole encoded units, which are one byte or one escape pair. With encoded {0x41, 0xFF,
    // 0xFF, 0x42} and sent 2, the walk returns 3 and dataBytes 2, so one more byte completes the
    // pair. `encoded` must come from encodeData with the same binary flag.
    std::size_t i = 0;
    dataBytes = 0;
    while (i < sent) {
        const bool pair = encoded[i] == IAC || (!binary && encoded[i] == 0x0D);
        i += pair ? 2 : 1;
        ++dataBytes;
    }
    return i;
}

}  // namespace

Rfc2217Device::~Rfc2217Device() {
    close();
}

template <typename Pred>
bool Rfc2217Device::waitFor(Pred done, Duration timeout) {
    const Duration deadline = clock().now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (done()) return true;
            if (m_failure != err::Success) return false;
            m_answer.reset();
        }
        const Duration left = timeLeft(clock(), deadline);
        if (left == Duration::zero()) return false;
        platform::waitFd(-1, 0, {&m_answer}, left);
    }
}

SysError Rfc2217Device::open(const std::string& portName) {
    // Closing first means a reopen never finds an old pump thread or socket.
    close();
    const auto address = ParseNetworkPort(portName);
    if (!address) return err::InvalidName;
    if (SysError e = m_socket.connect(address->host, address->port, kConnectTimeout)) return e;
    {
        std::lock_guard lock(m_mutex);
        // The device starts fresh with all modem lines off until the server reports them. BINARY,
        // SGA and the com port option are accepted on both sides; everything else is refused.
        resetLocked(0);
        m_telnet = rfc::Negotiator();
        for (std::uint8_t o : {OPT_BINARY, OPT_SGA, OPT_COM_PORT}) {
            m_telnet.allowLocal(o);
            m_telnet.allowRemote(o);
        }
        // Answer counters and the modem flags are cleared, so modemStatus waits once again on this
        // connection.
        m_answers = {};
        m_modemKnown = false;
        m_modemWaited = false;
        m_binaryOut = true;
    }
    // close set m_stop, so it must be cleared before a new pump starts.
    m_stop.reset();
    m_rxSpace.reset();
    rfc::Bytes hello;
    {
        std::lock_guard lock(m_mutex);
        // Asks for binary and SGA on both sides, and for the com port option on our side, in one
        // buffer.
        for (auto part : {m_telnet.requestLocal(OPT_BINARY), m_telnet.requestRemote(OPT_BINARY),
                          m_telnet.requestLocal(OPT_SGA), m_telnet.requestRemote(OPT_SGA),
                          m_telnet.requestLocal(OPT_COM_PORT)})
            hello.insert(hello.end(), part.begin(), part.end());
    }
    // The pump must run before any wait, since only the pump handles the answers that waitFor
    // checks.
    m_pump = std::thread(&Rfc2217Device::pumpBody, this);
    SysError e = send(hello);
    // Servers differ in which side they enable; either one means they speak the option.
    const bool agreed = e == err::Success && waitFor(
                                                 [this] {
                                                     // A refusal of our WILL COM-PORT ends the wait
                                                     // early. The check below still accepts a peer that
                                                     // enabled the option on its own side.
                                                     return m_telnet.localEnabled(OPT_COM_PORT) ||
                                                            m_telnet.remoteEnabled(OPT_COM_PORT) ||
                                                            m_telnet.localRefused(OPT_COM_PORT);
                                                 },
                                                 kNegotiationTimeout);
    if (e == err::Success) {
        std::lock_guard lock(m_mutex);
        // A line failure takes precedence over the option not being supported.
        if (m_failure != err::Success)
            e = m_failure;
        else if (!agreed ||
                 (!m_telnet.localEnabled(OPT_COM_PORT) && !m_telnet.remoteEnabled(OPT_COM_PORT)))
            e = err::NotSupported;
    }
    if (e == err::Success) {
        // Subscribes to all modem bits and to the line-error bits. The empty client-form
        // NOTIFY-MODEMSTATE asks for the current state. All three go out in one send.
        rfc::Bytes subscribe = rfc::setModemStateMask(0xFF);
        const rfc::Bytes lineMask = rfc::setLineStateMask(kLineErrorMask);
        const rfc::Bytes askModem = rfc::comPortOption(rfc::NOTIFY_MODEMSTATE, {});
        subscribe.insert(subscribe.end(), lineMask.begin(), lineMask.end());
        subscribe.insert(subscribe.end(), askModem.begin(), askModem.end());
        e = send(subscribe);
    }
    // Any failure after connecting closes again, so the pump is joined and the device is left
    // failed.
    if (e != err::Success) close();
    return e;
}

void Rfc2217Device::close() {
    // m_stop wakes the pump out of waitFd, and the join comes before the socket closes, so the
    // pump never reads a closed descriptor. failLocked then makes reads and event waits fail until
    // the next open.
    if (m_pump.joinable()) {
        m_stop.set();
        m_pump.join();
    }
    m_socket.close();
    std::lock_guard lock(m_mutex);
    failLocked(err::InvalidHandle);
}

SysError Rfc2217Device::send(const rfc::Bytes& bytes) {
    // Takes m_sendMutex before m_mutex; the pump calls this only after it has released m_mutex. An
    // abort through m_stop does not mark the line failed; any other error does.
    std::lock_guard lock(m_sendMutex);
    std::size_t sent = 0;
    const SysError e =
        m_socket.sendAll(bytes.data(), bytes.size(), kControlSendTimeout, &m_stop, sent);
    if (e != err::Success && e != err::OperationAborted) {
        std::lock_guard state(m_mutex);
        failLocked(e);
    }
    return e;
}

void Rfc2217Device::pumpBody() {
    rfc::Parser parser;
    std::vector<rfc::Item> items;
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        std::size_t room;
        {
            // room and the reset of m_rxSpace happen under one lock, so space freed after this
            // point sets the event again and is not lost. The parser drops NUL after CR only when
            // the peer has refused binary.
            std::lock_guard lock(m_mutex);
            room = rxFreeLocked();
            m_rxSpace.reset();
            parser.setBinary(!m_telnet.remoteRefused(OPT_BINARY));
        }
        // A full receive queue leaves the bytes with the connection, which then holds the
        // server back, instead of dropping them here.
        const FdWaitResult r =
            room == 0
                ? platform::waitFd(-1, 0, {&m_stop, &m_rxSpace}, Duration(-1))
                : platform::waitFd(m_socket.fd(), platform::kFdReadable, {&m_stop}, Duration(-1));
        // In both waits event index 0 is m_stop. With a full queue, any other wake only loops back
        // to check room again.
        if (r.kind == FdWaitResult::Kind::EventSet && r.event == 0) return;
        if (room == 0) continue;
        std::size_t got = 0;
        // At most `room` raw bytes are read. Unescaping only shrinks them, so the data they carry
        // always fits the queue.
        SysError e = r.kind == FdWaitResult::Kind::Failed
                         ? r.error
                         : m_socket.receiveSome(buffer.data(), std::min(room, buffer.size()), got);
        // A receive failure fails the line and ends the pump; reads and event waits then report
        // this error.
        if (e != err::Success) {
            std::lock_guard lock(m_mutex);
            failLocked(e);
            return;
        }
        items.clear();
        parser.feed(std::span(buffer.data(), got), items);
        rfc::Bytes reply;
        {
            std::lock_guard lock(m_mutex);
            // All items of one read are handled under one lock. The replies are sent after the
            // lock is released, because send may block and takes m_sendMutex.
            for (const auto& item : items) handleLocked(item, reply);
        }
        if (!reply.empty()) send(reply);
    }
}

void Rfc2217Device::handleLocked(const rfc::Item& item, rfc::Bytes& reply) {
    switch (item.kind) {
        case rfc::Item::Kind::Data:
            receiveLocked(item.bytes);
            break;
        case rfc::Item::Kind::Negotiation: {
            const rfc::Bytes answer = m_telnet.handle(item.verb, item.option);
            reply.insert(reply.end(), answer.begin(), answer.end());
            // Our outgoing data stays binary unless the peer refused our WILL BINARY. Waking
            // m_answer lets open see the negotiation progress.
            m_binaryOut = !m_telnet.localRefused(OPT_BINARY);
            m_answer.set();
            break;
        }
        case rfc::Item::Kind::Subnegotiation:
            // Only server-form commands (100 and up) are handled, so 101 is handled as
            // SET_BAUDRATE; client-form subnegotiations are ignored.
            if (item.isComPort() && item.comPortCommand() >= rfc::SERVER_OFFSET)
                handleComPortLocked(item.comPortCommand() - rfc::SERVER_OFFSET,
                                    item.comPortValue());
            break;
        case rfc::Item::Kind::Command:
            break;
    }
}

void Rfc2217Device::handleComPortLocked(std::uint8_t command, std::span<const std::uint8_t> v) {
    // Counts each answer by command, so setState can tell a new answer from an older one.
    if (command < m_answers.size()) ++m_answers[command];
    switch (command) {
        case rfc::SET_BAUDRATE:
            // A short value decodes to 0, which setState reports as InvalidParameter, since a zero
            // rate is rejected before anything is sent.
            m_serverBaud = rfc::decodeBaudrate(v);
            break;
        case rfc::NOTIFY_MODEMSTATE:
            if (!v.empty()) {
                // The state bits have the values of the MS_ flags.
                setModemStatusLocked(v[0] & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON));
                m_modemKnown = true;
            }
            break;
        case rfc::NOTIFY_LINESTATE:
            if (!v.empty()) addErrorsLocked(lineErrors(v[0]));
            break;
        default:
            break;
    }
    // Every com port answer wakes the waiters, even when it is not the answer they wait for; they
    // check their own condition again.
    m_answer.set();
}

SysError Rfc2217Device::setState(const DCB& dcb) {
    if (!m_socket.isOpen()) return err::InvalidHandle;
    // A zero rate or a byte size outside 5..8 is rejected before anything is sent.
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8) return err::InvalidParameter;
    unsigned before;
    {
        std::lock_guard lock(m_mutex);
        // The count is read before sending, so only an answer to this request can end the wait
        // below.
        before = m_answers[rfc::SET_BAUDRATE];
    }
    const bool hardwareFlow = dcb.fOutxCtsFlow;
    rfc::Bytes out = rfc::setBaudrate(dcb.BaudRate);
    auto add = [&out](const rfc::Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    add(rfc::setDataSize(dcb.ByteSize));
    add(rfc::setParity(parityValue(dcb.Parity)));
    add(rfc::setStopSize(stopValue(dcb.StopBits)));
    // CTS flow control picks hardware flow even when fOutX is set. XON/XOFF is chosen only without
    // it, and no flow control otherwise.
    add(rfc::setControl(hardwareFlow ? rfc::control::OUT_FLOW_HARDWARE
                        : dcb.fOutX  ? rfc::control::OUT_FLOW_XONXOFF
                                     : rfc::control::OUT_FLOW_NONE));
    // Any DTR mode other than disabled, handshake included, turns DTR on; RTS below follows the
    // same rule.
    add(rfc::setControl(dcb.fDtrControl != DTR_CONTROL_DISABLE ? rfc::control::DTR_ON
                                                               : rfc::control::DTR_OFF));
    // Under hardware flow control the server's driver owns RTS.
    if (!hardwareFlow)
        add(rfc::setControl(dcb.fRtsControl != RTS_CONTROL_DISABLE ? rfc::control::RTS_ON
                                                                   : rfc::control::RTS_OFF));
    if (SysError e = send(out)) return e;
    // Only the baud rate answer is waited for and checked: the server reports the rate it set, and
    // a rate other than the one asked gives InvalidParameter. Without an answer the result is
    // SemTimeout, unless the line failed.
    if (!waitFor([&] { return m_answers[rfc::SET_BAUDRATE] > before; }, kAnswerTimeout)) {
        std::lock_guard lock(m_mutex);
        return m_failure != err::Success ? m_failure : err::SemTimeout;
    }
    std::lock_guard lock(m_mutex);
    return m_serverBaud == dcb.BaudRate ? err::Success : err::InvalidParameter;
}

SysError Rfc2217Device::write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                              platform::Event& abort, DWORD& written) {
    written = 0;
    if (!m_socket.isOpen()) return err::InvalidHandle;
    {
        std::lock_guard lock(m_mutex);
        if (m_failure != err::Success) return m_failure;
    }
    bool binary;
    {
        std::lock_guard lock(m_mutex);
        binary = m_binaryOut;
    }
    const rfc::Bytes encoded =
        rfc::encodeData(std::span(static_cast<const std::uint8_t*>(buffer), n), binary);
    // Duration::max from writeDeadline is passed to sendAll as Duration(-1) instead of a time
    // left.
    const Duration deadline = writeDeadline(timeouts, n, clock().now());
    // m_sendMutex is held through the completion of a cut pair, so no control sequence can land
    // between its two bytes.
    std::lock_guard lock(m_sendMutex);
    std::size_t sent = 0;
    SysError e = m_socket.sendAll(
        encoded.data(), encoded.size(),
        deadline == Duration::max() ? Duration(-1) : timeLeft(clock(), deadline), &abort, sent);
    if (e == err::Timeout || e == err::OperationAborted) {
        // Finish an escape pair cut in half, or the stream would be out of step.
        const std::size_t whole = wholeUnits(encoded, sent, binary, written);
        if (whole > sent) {
            std::size_t more = 0;
            m_socket.sendAll(encoded.data() + sent, whole - sent, kControlSendTimeout, nullptr,
                             more);
        }
        return e == err::Timeout ? err::Success : e;
    }
    // Any other send error fails the line for later reads and event waits.
    if (e != err::Success) {
        std::lock_guard state(m_mutex);
        failLocked(e);
        return e;
    }
    written = n;
    return err::Success;
}

SysError Rfc2217Device::drain(platform::Event& abort) {
    // Nothing is waited for: sent bytes have already been handed to the socket, so only the abort
    // event and the open state are checked.
    if (abort.isSet()) return err::OperationAborted;
    return m_socket.isOpen() ? err::Success : err::InvalidHandle;
}

SysError Rfc2217Device::purge(DWORD flags) {
    if (!m_socket.isOpen()) return err::InvalidHandle;
    const bool rx = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
    const bool tx = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
    // An rx purge empties the local queue and sets m_rxSpace, so a pump stopped on a full queue
    // reads again. The server is then asked to purge its side too.
    if (rx) {
        std::lock_guard lock(m_mutex);
        m_rx.clear();
    }
    if (rx) m_rxSpace.set();
    if (!rx && !tx) return err::Success;
    return send(rfc::purgeData(rx && tx ? rfc::purge::BOTH : rx ? rfc::purge::RX : rfc::purge::TX));
}

SysError Rfc2217Device::escape(DWORD function) {
    if (!m_socket.isOpen()) return err::InvalidHandle;
    std::uint8_t value;
    // Only these six functions are sent, as SET-CONTROL values; any other gives InvalidParameter
    // without sending.
    switch (function) {
        case SETDTR:
            value = rfc::control::DTR_ON;
            break;
        case CLRDTR:
            value = rfc::control::DTR_OFF;
            break;
        case SETRTS:
            value = rfc::control::RTS_ON;
            break;
        case CLRRTS:
            value = rfc::control::RTS_OFF;
            break;
        case SETBREAK:
            value = rfc::control::BREAK_ON;
            break;
        case CLRBREAK:
            value = rfc::control::BREAK_OFF;
            break;
        default:
            return err::InvalidParameter;
    }
    return send(rfc::setControl(value));
}

SysError Rfc2217Device::modemStatus(DWORD& status) {
    // Right after the connection the server's first notification may still be on its way;
    // a server that sends none is waited for once only.
    bool waited;
    {
        std::lock_guard lock(m_mutex);
        waited = m_modemWaited;
        m_modemWaited = true;
    }
    // Only the first call waits, for at most kModemStateTimeout, and the wait's result is ignored.
    // The base class then reports what is known, which is all lines off when the server has sent
    // nothing.
    if (!waited) waitFor([this] { return m_modemKnown; }, kModemStateTimeout);
    return QueuedCommDevice::modemStatus(status);
}

}  // namespace sendra
