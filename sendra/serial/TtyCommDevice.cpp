#include "sendra/serial/TtyCommDevice.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/FdWait.h"
#include "sendra/serial/CommTimeouts.h"
#include "sendra/serial/PortName.h"

namespace sendra {

using namespace std::chrono_literals;
using platform::Duration;
using platform::FdWaitResult;
namespace modem = platform::modem;
namespace err = platform::err;

namespace {

// How often lines without change notification are looked at.
constexpr Duration kWatchStep = 10ms;
// The first look at the transmit queue after a write.
constexpr Duration kFirstDrainLook = 250us;

platform::tty::LineFormat formatOf(const DCB& dcb) {
    platform::tty::LineFormat f;
    f.baud = dcb.BaudRate;
    f.dataBits = dcb.ByteSize;
    switch (dcb.Parity) {
        case ODDPARITY:
            f.parity = platform::tty::Parity::Odd;
            break;
        case EVENPARITY:
            f.parity = platform::tty::Parity::Even;
            break;
        case MARKPARITY:
            f.parity = platform::tty::Parity::Mark;
            break;
        case SPACEPARITY:
            f.parity = platform::tty::Parity::Space;
            break;
        default:
            f.parity = platform::tty::Parity::None;
            break;
    }
    f.stopBits = dcb.StopBits == TWOSTOPBITS    ? platform::tty::StopBits::Two
                 : dcb.StopBits == ONE5STOPBITS ? platform::tty::StopBits::OneAndHalf
                                                : platform::tty::StopBits::One;
    // The kernel has one switch for both directions of the hardware handshake; it follows
    // the CTS output flow, which is what the callers switch.
    f.rtsCtsFlow = dcb.fOutxCtsFlow;
    f.xonXoffOut = dcb.fOutX;
    f.xonXoffIn = dcb.fInX;
    f.xonChar = static_cast<unsigned char>(dcb.XonChar);
    f.xoffChar = static_cast<unsigned char>(dcb.XoffChar);
    return f;
}

DWORD modemBitsToStatus(unsigned bits) {
    DWORD s = 0;
    if (bits & modem::CTS) s |= MS_CTS_ON;
    if (bits & modem::DSR) s |= MS_DSR_ON;
    if (bits & modem::RING) s |= MS_RING_ON;
    if (bits & modem::DCD) s |= MS_RLSD_ON;
    return s;
}

bool isHangUp(const FdWaitResult& r) {
    return r.fdReady() && (r.revents & (platform::kFdHangUp | platform::kFdError)) &&
           !(r.revents & platform::kFdReadable);
}

}  // namespace

SysError TtyCommDevice::open(const std::string& portName) {
    if (SysError e = m_tty.open(DevicePath(portName))) return e;
    platform::LineCounters c;
    m_haveCounters = m_tty.counters(c) == err::Success;
    unsigned lines = 0;
    m_haveModemLines = m_tty.modemLines(lines) == err::Success;
    m_errorBase = c;
    return err::Success;
}

void TtyCommDevice::close() {
    m_tty.close();
}

SysError TtyCommDevice::setupQueues(DWORD, DWORD) {
    // The kernel's queues have a fixed size; nothing to set up.
    return m_tty.isOpen() ? err::Success : err::InvalidHandle;
}

SysError TtyCommDevice::setState(const DCB& dcb) {
    if (!m_tty.isOpen()) return err::InvalidHandle;
    if (SysError e = m_tty.setFormat(formatOf(dcb))) return e;
    {
        std::lock_guard lock(m_rateMutex);
        m_baud = dcb.BaudRate;
        m_bitsPerByte = 1u + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1u : 0u) +
                        (dcb.StopBits == ONESTOPBIT ? 1u : 2u);
    }
    // A device without modem lines (a pty) still takes the line settings.
    if (m_haveModemLines) {
        m_tty.setModemLines(modem::DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
        m_tty.setModemLines(modem::RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
    }
    return err::Success;
}

SysError TtyCommDevice::read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                             platform::Event& abort, DWORD& got) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The pace of the bytes is judged from the first take that brought any.
    Duration firstAt{};
    DWORD first = 0;
    DWORD have = 0;
    // A single byte is what a protocol reads when it waits for an answer, and the answer has
    // mostly not come yet: a read that may wait looks at the line first, which spares the
    // read that would find nothing.
    bool lookFirst = n == 1 && !readReturnsAtOnce(timeouts);
    auto take = [&](DWORD& count) {
        if (std::exchange(lookFirst, false)) return err::Success;
        std::size_t k = 0;
        const SysError e = m_tty.readSome(out + count, n - count, k);
        count += static_cast<DWORD>(k);
        if (first == 0 && count > 0) {
            firstAt = clock().now();
            first = count;
        }
        have = count;
        return e;
    };
    auto wait = [&](Duration deadline) {
        // While the bytes come no faster than the line's rate, the rest of a long read is
        // waited for in one piece: waking for every byte costs two system calls a byte.
        // A faster source (a pty, a USB port that ignores the rate) is read as it comes.
        if (have > first && have < n && 2 * (clock().now() - firstAt) >= lineTime(have - first)) {
            const Duration pause = std::min(lineTime(n - have), timeLeft(clock(), deadline));
            const FdWaitResult p = platform::waitFd(-1, 0, {&abort}, pause);
            if (p.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
        }
        const FdWaitResult r = platform::waitFd(m_tty.fd(), platform::kFdReadable, {&abort},
                                                timeLeft(clock(), deadline));
        if (r.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
        if (r.kind == FdWaitResult::Kind::Failed) return r.error;
        return isHangUp(r) ? err::DeviceNotConnected : err::Success;
    };
    return readUnderTimeouts(clock(), timeouts, n, abort, got, take, wait);
}

Duration TtyCommDevice::lineTime(std::uint32_t bytes) const {
    DWORD baud;
    unsigned bits;
    {
        std::lock_guard lock(m_rateMutex);
        baud = m_baud;
        bits = m_bitsPerByte;
    }
    return std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(double(bytes) * bits / std::max<DWORD>(baud, 1)));
}

SysError TtyCommDevice::waitSent(Duration deadline, platform::Event& abort, std::uint32_t& left) {
    platform::Clock& c = clock();
    // The first looks come soon and the steps grow: a pty or a USB port empties its queue
    // far sooner than the line time at the nominal rate, which alone would set the step.
    Duration soon = kFirstDrainLook;
    for (;;) {
        left = 0;
        // A driver that cannot tell its queue is taken as having sent everything.
        if (m_tty.outQueue(left) != err::Success || left == 0) return err::Success;
        const Duration remaining = timeLeft(c, deadline);
        if (remaining == Duration::zero()) return err::Timeout;
        const Duration step = std::min(soon, std::clamp<Duration>(lineTime(left), 1ms, 20ms));
        soon *= 2;
        const FdWaitResult r = platform::waitFd(-1, 0, {&abort}, std::min(step, remaining));
        if (r.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
    }
}

SysError TtyCommDevice::write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                              platform::Event& abort, DWORD& written) {
    written = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    platform::Clock& c = clock();
    const Duration deadline = writeDeadline(timeouts, n, c.now());
    DWORD queued = 0;
    while (queued < n) {
        if (abort.isSet()) return err::OperationAborted;
        std::size_t k = 0;
        if (SysError e = m_tty.writeSome(in + queued, n - queued, k)) return e;
        queued += static_cast<DWORD>(k);
        if (queued == n) break;
        const FdWaitResult r =
            platform::waitFd(m_tty.fd(), platform::kFdWritable, {&abort}, timeLeft(c, deadline));
        if (r.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
        if (r.kind == FdWaitResult::Kind::Failed) return r.error;
        if (r.kind == FdWaitResult::Kind::TimedOut) break;
        if (isHangUp(r)) return err::DeviceNotConnected;
    }
    std::uint32_t left = 0;
    const SysError e = waitSent(deadline, abort, left);
    if (e == err::OperationAborted) return e;
    if (left > 0) {
        // What has not left by the deadline is not sent at all: it must not go out later,
        // at a moment no one expects (for example when a held CTS comes back).
        m_tty.discardOutput();
    }
    written = queued > left ? queued - left : 0;
    return err::Success;
}

SysError TtyCommDevice::drain(platform::Event& abort) {
    if (!m_tty.isOpen()) return err::InvalidHandle;
    std::uint32_t left = 0;
    return waitSent(Duration::max(), abort, left);
}

DWORD TtyCommDevice::errorFlagsSince(const platform::LineCounters& a,
                                     const platform::LineCounters& b) const {
    DWORD f = 0;
    if (b.frame != a.frame) f |= CE_FRAME;
    if (b.parity != a.parity) f |= CE_RXPARITY;
    if (b.overrun != a.overrun) f |= CE_OVERRUN;
    if (b.bufOverrun != a.bufOverrun) f |= CE_RXOVER;
    if (b.brk != a.brk) f |= CE_BREAK;
    return f;
}

SysError TtyCommDevice::clearError(CommStatus& status) {
    status = {};
    if (!m_tty.isOpen()) return err::InvalidHandle;
    if (m_haveCounters) {
        platform::LineCounters now;
        if (m_tty.counters(now) == err::Success) {
            std::lock_guard lock(m_errorMutex);
            status.errors = errorFlagsSince(m_errorBase, now);
            m_errorBase = now;
        }
    }
    return m_tty.inQueue(status.inQueue);
}

SysError TtyCommDevice::outQueue(DWORD& bytes) {
    std::uint32_t left = 0;
    const SysError e = m_tty.outQueue(left);
    bytes = static_cast<DWORD>(left);
    return e;
}

SysError TtyCommDevice::purge(DWORD flags) {
    if (!m_tty.isOpen()) return err::InvalidHandle;
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR))
        if (SysError e = m_tty.discardInput()) return e;
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR))
        if (SysError e = m_tty.discardOutput()) return e;
    return err::Success;
}

SysError TtyCommDevice::escape(DWORD function) {
    if (!m_tty.isOpen()) return err::InvalidHandle;
    switch (function) {
        case SETDTR:
            return m_tty.setModemLines(modem::DTR, true);
        case CLRDTR:
            return m_tty.setModemLines(modem::DTR, false);
        case SETRTS:
            return m_tty.setModemLines(modem::RTS, true);
        case CLRRTS:
            return m_tty.setModemLines(modem::RTS, false);
        case SETBREAK:
            return m_tty.setBreak(true);
        case CLRBREAK:
            return m_tty.setBreak(false);
        default:
            return err::InvalidParameter;
    }
}

SysError TtyCommDevice::modemStatus(DWORD& status) {
    status = 0;
    if (!m_tty.isOpen()) return err::InvalidHandle;
    unsigned lines = 0;
    if (SysError e = m_tty.modemLines(lines)) return e;
    status = modemBitsToStatus(lines);
    return err::Success;
}

SysError TtyCommDevice::setEventMask(DWORD mask) {
    if (!m_tty.isOpen()) return err::InvalidHandle;
    std::lock_guard lock(m_eventMutex);
    m_mask = mask;
    if (m_haveCounters) m_tty.counters(m_eventBase);
    if (m_haveModemLines) m_tty.modemLines(m_lineBase);
    m_tty.inQueue(m_inQueueBase);
    return err::Success;
}

DWORD TtyCommDevice::collectEvents(bool rxSeen) {
    DWORD ev = 0;
    platform::LineCounters c;
    if (m_haveCounters && m_tty.counters(c) == err::Success) {
        const platform::LineCounters& b = m_eventBase;
        if (c.rx != b.rx) ev |= EV_RXCHAR;
        if (c.cts != b.cts) ev |= EV_CTS;
        if (c.dsr != b.dsr) ev |= EV_DSR;
        if (c.dcd != b.dcd) ev |= EV_RLSD;
        if (c.ring != b.ring) ev |= EV_RING;
        if (c.brk != b.brk) ev |= EV_BREAK;
        if (errorFlagsSince(b, c) & ~CE_BREAK) ev |= EV_ERR;
        m_eventBase = c;
    }
    unsigned lines = 0;
    if (m_haveModemLines && m_tty.modemLines(lines) == err::Success) {
        const unsigned changed = lines ^ m_lineBase;
        if (changed & modem::CTS) ev |= EV_CTS;
        if (changed & modem::DSR) ev |= EV_DSR;
        if (changed & modem::DCD) ev |= EV_RLSD;
        if (changed & lines & modem::RING) ev |= EV_RING;
        m_lineBase = lines;
    }
    std::uint32_t q = 0;
    if (m_tty.inQueue(q) == err::Success) {
        if (q > m_inQueueBase) rxSeen = true;
        m_inQueueBase = q;
    }
    if (rxSeen) ev |= EV_RXCHAR;
    return ev & m_mask;
}

SysError TtyCommDevice::waitEvent(std::span<platform::Event* const> wake, DWORD& events,
                                  int& woken) {
    events = 0;
    woken = -1;
    if (!m_tty.isOpen()) return err::InvalidHandle;
    std::unique_lock lock(m_eventMutex);
    bool rxSeen = false;
    for (;;) {
        if (!wake.empty() && wake[0]->isSet()) {
            woken = 0;
            return err::Success;
        }
        if (const DWORD ev = collectEvents(rxSeen)) {
            events = ev;
            return err::Success;
        }
        rxSeen = false;
        // New input is seen by poll() only while the queue is empty; with unread bytes,
        // and for lines without change notification, look again after a short step.
        const bool watchRx = (m_mask & EV_RXCHAR) && m_inQueueBase == 0;
        const bool watchLines =
            (m_mask & (EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_ERR | EV_BREAK)) &&
            (m_haveCounters || m_haveModemLines);
        const bool step = watchLines || ((m_mask & EV_RXCHAR) && !watchRx);
        lock.unlock();
        const FdWaitResult r = platform::waitFd(watchRx ? m_tty.fd() : -1, platform::kFdReadable,
                                                wake, step ? kWatchStep : Duration(-1));
        lock.lock();
        switch (r.kind) {
            case FdWaitResult::Kind::EventSet:
                woken = r.event;
                return err::Success;
            case FdWaitResult::Kind::Failed:
                return r.error;
            case FdWaitResult::Kind::FdReady:
                if (isHangUp(r)) return err::DeviceNotConnected;
                rxSeen = (r.revents & platform::kFdReadable) != 0;
                break;
            case FdWaitResult::Kind::TimedOut:
                break;
        }
    }
}

}  // namespace sendra
