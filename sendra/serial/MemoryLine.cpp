/*
 * Simulates both ends of a serial cable in memory. Near, a QueuedCommDevice, holds every piece of
 * line state under its m_mutex, and MemoryLine's far-end API reaches that state by taking the same
 * lock. Provider hands out Handle objects that all forward to the one Near. Near-end calls build
 * NearEvents under the lock and deliver them through notify only after releasing it. Scheduled
 * Actions sit in a time-ordered multimap that runDue pops and runs one at a time, also outside the
 * lock. On a VirtualClock, waitUntil advances time instead of sleeping.
 */
#include "sendra/serial/MemoryLine.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "platform/FdWait.h"
#include "sendra/serial/CommTimeouts.h"
#include "sendra/serial/QueuedCommDevice.h"

namespace sendra {

namespace err = platform::err;
using platform::Duration;

// The near end's device and the whole state of the line, under the device's lock.
class MemoryLine::Near final : public QueuedCommDevice {
    friend class MemoryLine;

public:
    // m_virtual stays null when the line's clock is not a VirtualClock, and then waitUntil blocks
    // in real time.
    Near(MemoryLine& line, std::uint32_t seed)
        : m_line(line),
          m_virtual(dynamic_cast<platform::VirtualClock*>(&line.m_clock)),
          m_rng(seed) {}

    platform::Clock& clock() override { return m_line.m_clock; }

    // Rejects a second open with AccessDenied. Otherwise it starts with DTR, RTS and CTS flow off
    // and passes the far end's current CTS and DSR to resetLocked.
    SysError open(const std::string&) override {
        NearEvent ev;
        ev.kind = NearEvent::Kind::Opened;
        {
            std::lock_guard lock(m_mutex);
            if (m_open) return err::AccessDenied;
            m_open = true;
            m_dtr = m_rts = false;
            m_ctsFlow = false;
            resetLocked(farInputsLocked());
            m_txSignal.reset();
        }
        // Notified after the lock is released, because a hook may call the far-end API, which
        // takes the same non-recursive mutex.
        m_line.notify(ev);
        return err::Success;
    }

    void close() override {
        NearEvent ev;
        ev.kind = NearEvent::Kind::Closed;
        bool linesDropped = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_open) return;
            m_open = false;
            // Captured before clearing, so the far end hears a ModemLines event with both lines
            // off before Closed, but only if a line was up.
            linesDropped = m_dtr || m_rts;
            m_dtr = m_rts = false;
            resetLocked(farInputsLocked());
            failLocked(err::InvalidHandle);
        }
        if (linesDropped) m_line.notify(linesEvent());
        m_line.notify(ev);
    }

    SysError setState(const DCB& dcb) override {
        std::vector<NearEvent> events;
        {
            std::lock_guard lock(m_mutex);
            if (!m_open) return err::InvalidHandle;
            // Example: ByteSize 9 or a rate of 0 is refused before anything changes.
            if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8)
                return err::InvalidParameter;
            if (dcb.BaudRate != m_baud) {
                m_baud = dcb.BaudRate;
                // A Rate event is sent only when the rate differs, so repeating the same DCB stays
                // silent.
                events.push_back(NearEvent{NearEvent::Kind::Rate, {}, m_dtr, m_rts, m_baud});
            }
            m_ctsFlow = dcb.fOutxCtsFlow;
            // Wakes a writer held by CTS, since flow control may just have been turned off.
            m_txSignal.set();
            // Any control other than DISABLE, handshake included, counts as the line being on.
            if (setLinesLocked(dcb.fDtrControl != DTR_CONTROL_DISABLE,
                               dcb.fRtsControl != RTS_CONTROL_DISABLE))
                events.push_back(linesEventLocked());
        }
        for (const auto& ev : events) m_line.notify(ev);
        return err::Success;
    }

    SysError write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                   platform::Event& abort, DWORD& written) override {
        written = 0;
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        // Computed once, so looping through several waits does not extend the write's time.
        const Duration deadline = writeDeadline(timeouts, n, clock().now());
        for (;;) {
            if (abort.isSet()) return err::OperationAborted;
            // Runs outside m_mutex because due actions call the far-end API, which locks it; a
            // setCtsAt that raises CTS can release this write here.
            runDue();
            NearEvent ev;
            ev.kind = NearEvent::Kind::Data;
            {
                std::lock_guard lock(m_mutex);
                if (!m_open) return err::InvalidHandle;
                // Reset before CTS is tested, so a set by setCts after this check still wakes the
                // wait below.
                m_txSignal.reset();
                // All or nothing: the whole buffer passes through the fault plan into m_toFar at
                // once and written becomes n. While CTS is off, nothing moves.
                if (!m_ctsFlow || (m_modem & MS_CTS_ON)) {
                    ev.bytes = transferLocked(std::span(in, n), m_fromNear);
                    m_toFar.insert(m_toFar.end(), ev.bytes.begin(), ev.bytes.end());
                    written = n;
                }
            }
            if (written == n) {
                // A zero-byte write succeeds without a Data event.
                if (n > 0) m_line.notify(ev);
                return err::Success;
            }
            // Held by CTS: what has not left by the deadline is not sent at all.
            if (clock().now() >= deadline) return err::Success;
            waitUntil(deadline, m_txSignal, abort);
        }
    }

    // Bytes leave the near end inside write, so these have nothing to wait for; they only check
    // abort and that the port is open.
    SysError drain(platform::Event& abort) override { return settled(abort); }
    SysError flush(platform::Event& abort) override { return settled(abort); }

    SysError purge(DWORD flags) override {
        std::lock_guard lock(m_mutex);
        if (!m_open) return err::InvalidHandle;
        // TX flags change nothing, because written bytes are already in m_toFar, which belongs to
        // the far end.
        if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) m_rx.clear();
        return err::Success;
    }

    SysError escape(DWORD function) override {
        NearEvent ev;
        {
            std::lock_guard lock(m_mutex);
            if (!m_open) return err::InvalidHandle;
            bool dtr = m_dtr, rts = m_rts;
            switch (function) {
                case SETDTR:
                    dtr = true;
                    break;
                case CLRDTR:
                    dtr = false;
                    break;
                case SETRTS:
                    rts = true;
                    break;
                case CLRRTS:
                    rts = false;
                    break;
                // SETXOFF, SETXON and the break functions are not modelled.
                default:
                    return err::NotSupported;
            }
            // An unchanged line produces no event.
            if (!setLinesLocked(dtr, rts)) return err::Success;
            ev = linesEventLocked();
        }
        m_line.notify(ev);
        return err::Success;
    }

    void beforeAccess() override { runDue(); }

    void waitUntil(Duration deadline, platform::Event& signal, platform::Event& abort) override {
        // Also stops at the next scheduled action, so a far-end write due before the time-out can
        // arrive.
        const Duration until = std::min(deadline, m_line.nextActionTime());
        if (m_virtual && until != Duration::max()) {
            // Skipped when a signal or abort is already pending, so the caller sees it without
            // time moving. Returning lets the caller recheck after the jump.
            if (!signal.isSet() && !abort.isSet()) m_virtual->advanceTo(until);
            return;
        }
        // On the system clock, or with nothing that could ever end the wait on the virtual
        // clock: wait for another thread.
        platform::waitFd(-1, 0, {&abort, &signal}, timeLeft(clock(), until));
    }

    // --- far end, with m_mutex held ---
    DWORD farInputsLocked() const {
        // Far CTS and DSR as modem status bits, the form that resetLocked and setModemStatusLocked
        // take.
        return (m_farCts ? MS_CTS_ON : 0) | (m_farDsr ? MS_DSR_ON : 0);
    }

    void setFarInputLocked(bool cts, bool dsr) {
        m_farCts = cts;
        m_farDsr = dsr;
        // While the port is closed, only the far values are stored; open picks them up.
        if (m_open) setModemStatusLocked(farInputsLocked());
        m_txSignal.set();
    }

    std::vector<std::uint8_t> transferLocked(std::span<const std::uint8_t> in,
                                             const FaultPlan& plan) {
        std::vector<std::uint8_t> out;
        out.reserve(in.size());
        // Garbling applies only when the far rate is set and differs. For example, near 9600 and
        // far 19200 turn every surviving byte random.
        const bool garble = m_farBaud != 0 && m_baud != m_farBaud;
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        for (std::uint8_t b : in) {
            // Each byte gets an inserted random byte first, then the drop test, then corruption. A
            // test draws from m_rng only when its chance is above 0, so an all-zero plan leaves
            // the random sequence untouched.
            if (plan.insert > 0 && chance(m_rng) < plan.insert) out.push_back(randomByte());
            if (plan.drop > 0 && chance(m_rng) < plan.drop) continue;
            if (plan.corrupt > 0 && chance(m_rng) < plan.corrupt)
                b ^= static_cast<std::uint8_t>(1 + m_rng() % 255);
            out.push_back(garble ? randomByte() : b);
        }
        return out;
    }

    void receiveFromFarLocked(std::span<const std::uint8_t> bytes) {
        if (!m_open) return;
        // The towardsNear plan applies here; fromNear applies in write.
        receiveLocked(transferLocked(bytes, m_towardsNear));
    }

    void injectLineErrorLocked(DWORD flags) {
        if (m_open) addErrorsLocked(flags);
    }

    void runDue() {
        // m_dueMutex keeps two threads from interleaving actions, so actions run strictly in time
        // order.
        std::lock_guard due(m_dueMutex);
        for (;;) {
            Action action;
            {
                std::lock_guard lock(m_mutex);
                // Equal times leave in insertion order, since a multimap keeps equivalent keys in
                // the order inserted.
                if (m_actions.empty() || m_actions.begin()->first > clock().now()) return;
                action = std::move(m_actions.begin()->second);
                m_actions.erase(m_actions.begin());
            }
            // Runs without m_mutex because actions call the far-end API. The loop rereads the map,
            // so an action that schedules another one already due also runs now.
            action(m_line);
        }
    }

    MemoryLine& m_line;
    platform::VirtualClock* m_virtual;
    std::mt19937 m_rng;
    std::mutex m_dueMutex;  // actions run one at a time, in order
    // Set when something could let a held write proceed: a far CTS or DSR change, a new DCB or a
    // newly scheduled action.
    platform::Event m_txSignal;

    bool m_open = false;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_ctsFlow = false;
    DWORD m_baud = 0;
    bool m_farCts = false;
    bool m_farDsr = false;
    DWORD m_farBaud = 0;
    // Bytes that reached the far end, waiting for MemoryLine::read.
    std::deque<std::uint8_t> m_toFar;
    FaultPlan m_towardsNear;
    FaultPlan m_fromNear;
    MemoryLine::Hook m_hook;
    // Scheduled far-end actions, keyed by absolute clock time.
    std::multimap<Duration, Action> m_actions;

private:
    std::uint8_t randomByte() { return static_cast<std::uint8_t>(m_rng()); }

    bool setLinesLocked(bool dtr, bool rts) {
        const bool changed = dtr != m_dtr || rts != m_rts;
        m_dtr = dtr;
        m_rts = rts;
        return changed;
    }

    NearEvent linesEventLocked() const {
        return NearEvent{NearEvent::Kind::ModemLines, {}, m_dtr, m_rts, m_baud};
    }

    NearEvent linesEvent() {
        std::lock_guard lock(m_mutex);
        return linesEventLocked();
    }

    SysError settled(platform::Event& abort) {
        if (abort.isSet()) return err::OperationAborted;
        std::lock_guard lock(m_mutex);
        return m_open ? err::Success : err::InvalidHandle;
    }
};

// Hands CComm a device that forwards to the line's one near end, which the line owns.
class MemoryLine::Provider final : public IDeviceProvider {
public:
    explicit Provider(MemoryLine& line) : m_line(line) {}

    // Every call makes a new Handle over the same Near; only a handle whose open succeeded may
    // close it.
    std::unique_ptr<ICommDevice> createDevice(const std::string&) override {
        return std::make_unique<Handle>(*m_line.m_near);
    }
    platform::Clock& clock() override { return m_line.m_clock; }

private:
    class Handle final : public ICommDevice {
    public:
        explicit Handle(Near& near) : m_near(near) {}
        ~Handle() override {
            // Destroying a handle that opened the port closes it, so a port dropped without close
            // still frees the line for the next open.
            if (m_opened) m_near.close();
        }
        platform::Clock& clock() override { return m_near.clock(); }
        SysError open(const std::string& name) override {
            const SysError e = m_near.open(name);
            // A handle whose open failed, because the port was already open elsewhere, never
            // closes the other handle's session.
            m_opened = e == err::Success;
            return e;
        }
        void close() override {
            if (m_opened) m_near.close();
            m_opened = false;
        }
        SysError setupQueues(DWORD rx, DWORD tx) override { return m_near.setupQueues(rx, tx); }
        SysError setState(const DCB& dcb) override { return m_near.setState(dcb); }
        SysError read(void* b, DWORD n, const COMMTIMEOUTS& t, platform::Event& abort,
                      DWORD& got) override {
            return m_near.read(b, n, t, abort, got);
        }
        SysError write(const void* b, DWORD n, const COMMTIMEOUTS& t, platform::Event& abort,
                       DWORD& written) override {
            return m_near.write(b, n, t, abort, written);
        }
        SysError drain(platform::Event& abort) override { return m_near.drain(abort); }
        SysError flush(platform::Event& abort) override { return m_near.flush(abort); }
        SysError clearError(CommStatus& s) override { return m_near.clearError(s); }
        SysError purge(DWORD flags) override { return m_near.purge(flags); }
        SysError escape(DWORD f) override { return m_near.escape(f); }
        SysError modemStatus(DWORD& s) override { return m_near.modemStatus(s); }
        SysError setEventMask(DWORD mask) override { return m_near.setEventMask(mask); }
        SysError waitEvent(std::span<platform::Event* const> wake, DWORD& events,
                           int& woken) override {
            return m_near.waitEvent(wake, events, woken);
        }

    private:
        Near& m_near;
        bool m_opened = false;
    };

    MemoryLine& m_line;
};

template <typename F>
auto MemoryLine::locked(F f) const {
    std::lock_guard lock(m_near->m_mutex);
    return f(static_cast<const Near&>(*m_near));
}

MemoryLine::MemoryLine(platform::Clock& clock, std::uint32_t seed)
    : m_clock(clock),
      m_near(std::make_unique<Near>(*this, seed)),
      m_provider(std::make_unique<Provider>(*this)) {}

MemoryLine::~MemoryLine() = default;

IDeviceProvider& MemoryLine::provider() {
    return *m_provider;
}

void MemoryLine::notify(const NearEvent& event) {
    Hook hook;
    {
        std::lock_guard lock(m_near->m_mutex);
        // The hook is copied under the lock and called outside it, so it may replace itself
        // through setHook or call any far-end method.
        hook = m_near->m_hook;
    }
    if (hook) hook(event);
}

Duration MemoryLine::nextActionTime() const {
    std::lock_guard lock(m_near->m_mutex);
    // Earliest key, or max when nothing is scheduled, which waitUntil reads as no limit.
    return m_near->m_actions.empty() ? Duration::max() : m_near->m_actions.begin()->first;
}

void MemoryLine::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->receiveFromFarLocked(bytes);
}

void MemoryLine::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void MemoryLine::writeAt(Duration when, std::vector<std::uint8_t> bytes) {
    // The bytes move into the action; when it runs, they pass through the fault plan like a direct
    // write.
    at(when, [b = std::move(bytes)](MemoryLine& line) { line.write(b); });
}

void MemoryLine::writeAfter(Duration delay, std::vector<std::uint8_t> bytes) {
    writeAt(m_clock.now() + delay, std::move(bytes));
}

std::vector<std::uint8_t> MemoryLine::read(std::size_t max) {
    std::lock_guard lock(m_near->m_mutex);
    auto& q = m_near->m_toFar;
    const std::size_t n = std::min(max, q.size());
    // Example: with 10 bytes queued and max 4, the oldest 4 are returned and 6 remain.
    std::vector<std::uint8_t> out(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
    q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

std::size_t MemoryLine::available() const {
    return locked([](const Near& n) { return n.m_toFar.size(); });
}

void MemoryLine::setCts(bool on) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->setFarInputLocked(on, m_near->m_farDsr);
}

void MemoryLine::setDsr(bool on) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->setFarInputLocked(m_near->m_farCts, on);
}

void MemoryLine::setCtsAt(Duration when, bool on) {
    at(when, [on](MemoryLine& line) { line.setCts(on); });
}

void MemoryLine::setDsrAt(Duration when, bool on) {
    at(when, [on](MemoryLine& line) { line.setDsr(on); });
}

bool MemoryLine::cts() const {
    return locked([](const Near& n) { return n.m_farCts; });
}

bool MemoryLine::dsr() const {
    return locked([](const Near& n) { return n.m_farDsr; });
}

bool MemoryLine::dtr() const {
    return locked([](const Near& n) { return n.m_dtr; });
}

bool MemoryLine::rts() const {
    return locked([](const Near& n) { return n.m_rts; });
}

DWORD MemoryLine::baud() const {
    return locked([](const Near& n) { return n.m_baud; });
}

bool MemoryLine::ctsFlow() const {
    return locked([](const Near& n) { return n.m_ctsFlow; });
}

bool MemoryLine::isOpen() const {
    return locked([](const Near& n) { return n.m_open; });
}

DWORD MemoryLine::eventMask() const {
    return locked([](const Near& n) { return n.m_mask; });
}

unsigned MemoryLine::eventMaskWrites() const {
    return locked([](const Near& n) { return n.m_maskWrites; });
}

void MemoryLine::setFarBaud(DWORD baud) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->m_farBaud = baud;
}

void MemoryLine::injectLineError(DWORD ceFlags) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->injectLineErrorLocked(ceFlags);
}

void MemoryLine::setFaults(FaultPlan towardsNear, FaultPlan fromNear) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->m_towardsNear = towardsNear;
    m_near->m_fromNear = fromNear;
}

void MemoryLine::setHook(Hook hook) {
    std::lock_guard lock(m_near->m_mutex);
    m_near->m_hook = std::move(hook);
}

void MemoryLine::at(Duration when, Action action) {
    {
        std::lock_guard lock(m_near->m_mutex);
        m_near->m_actions.emplace(when, std::move(action));
    }
    // A reader or a held writer waiting in real time must wake to see the new deadline.
    m_near->m_rxSignal.set();
    m_near->m_txSignal.set();
}

void MemoryLine::runDue() {
    m_near->runDue();
}

}  // namespace sendra
