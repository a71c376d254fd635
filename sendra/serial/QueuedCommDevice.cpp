/*
 * Holds an in-memory comm device under m_mutex: a receive queue bounded by m_rxCapacity,
 * accumulated CE_ error flags, a modem status word, and pending events filtered by an event mask.
 * The *Locked helpers take no lock themselves and expect m_mutex to be held. receiveLocked,
 * raiseLocked and failLocked set m_rxSignal or m_eventSignal, which read and waitEvent sleep on. A
 * recorded failure wakes both waiters and is returned by the status calls until resetLocked
 * restores everything for a fresh open.
 */
#include "sendra/serial/QueuedCommDevice.h"

#include <algorithm>
#include <vector>

#include "platform/FdWait.h"
#include "sendra/serial/CommTimeouts.h"

namespace sendra {

namespace err = platform::err;
using platform::Duration;

SysError QueuedCommDevice::setupQueues(DWORD rxBytes, DWORD) {
    std::lock_guard lock(m_mutex);
    // The transmit size is not used; a receive size of 0 selects kDefaultRxQueue.
    m_rxCapacity = rxBytes == 0 ? kDefaultRxQueue : rxBytes;
    return err::Success;
}

void QueuedCommDevice::receiveLocked(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::size_t room = rxFreeLocked();
    // Bytes beyond the free room are dropped and flagged CE_RXOVER: with 5 bytes free and 8
    // arriving, 5 are queued and 3 lost.
    const std::size_t take = std::min(room, bytes.size());
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    if (take < bytes.size()) addErrorsLocked(CE_RXOVER);
    if (take > 0) raiseLocked(EV_RXCHAR);
    // Signalled even when nothing fit, so a blocked reader wakes and checks again.
    m_rxSignal.set();
}

void QueuedCommDevice::raiseLocked(DWORD events) {
    // Events outside the mask are discarded, not deferred, so a later mask cannot bring them back.
    const DWORD hit = events & m_mask;
    if (hit == 0) return;
    m_pending |= hit;
    m_eventSignal.set();
}

void QueuedCommDevice::addErrorsLocked(DWORD ceFlags) {
    if (ceFlags == 0) return;
    m_errors |= ceFlags;
    // Only a lone CE_BREAK raises EV_BREAK; a break combined with any other flag raises EV_ERR.
    raiseLocked(ceFlags == CE_BREAK ? EV_BREAK : EV_ERR);
}

void QueuedCommDevice::setModemStatusLocked(DWORD status) {
    const DWORD changed = status ^ m_modem;
    m_modem = status;
    DWORD ev = 0;
    if (changed & MS_CTS_ON) ev |= EV_CTS;
    if (changed & MS_DSR_ON) ev |= EV_DSR;
    if (changed & MS_RLSD_ON) ev |= EV_RLSD;
    // Ring reports only a rising edge, while CTS, DSR and RLSD report any change.
    if (changed & status & MS_RING_ON) ev |= EV_RING;
    raiseLocked(ev);
}

void QueuedCommDevice::failLocked(SysError error) {
    // The first failure sticks until resetLocked; both signals are set so readers and event
    // waiters wake and return it.
    if (m_failure == err::Success) m_failure = error;
    m_rxSignal.set();
    m_eventSignal.set();
}

void QueuedCommDevice::resetLocked(DWORD modemStatus) {
    m_rx.clear();
    m_errors = 0;
    m_modem = modemStatus;
    m_mask = 0;
    m_pending = 0;
    m_failure = err::Success;
    m_rxSignal.reset();
    m_eventSignal.reset();
}

void QueuedCommDevice::waitUntil(Duration deadline, platform::Event& signal,
                                 platform::Event& abort) {
    platform::waitFd(-1, 0, {&abort, &signal}, timeLeft(clock(), deadline));
}

SysError QueuedCommDevice::read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                                platform::Event& abort, DWORD& got) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    auto take = [&](DWORD& count) {
        beforeAccess();
        bool freed = false;
        {
            std::lock_guard lock(m_mutex);
            // Reset under the lock before copying, so bytes added after this take set it again and
            // the next wait returns at once.
            m_rxSignal.reset();
            // Tested before taking, so onRxSpace runs only when a full queue has just gained room.
            const bool wasFull = rxFreeLocked() == 0;
            const DWORD k = static_cast<DWORD>(std::min<std::size_t>(n - count, m_rx.size()));
            std::copy_n(m_rx.begin(), k, out + count);
            m_rx.erase(m_rx.begin(), m_rx.begin() + k);
            count += k;
            freed = wasFull && k > 0;
            // A failure is reported only when this call has copied nothing; bytes already read are
            // returned first.
            if (count == 0 && m_failure != err::Success) return m_failure;
        }
        if (freed) onRxSpace();
        return err::Success;
    };
    auto wait = [&](Duration deadline) {
        waitUntil(deadline, m_rxSignal, abort);
        return err::Success;
    };
    return readUnderTimeouts(clock(), timeouts, n, abort, got, take, wait);
}

SysError QueuedCommDevice::clearError(CommStatus& status) {
    beforeAccess();
    std::lock_guard lock(m_mutex);
    status.errors = m_errors;
    status.inQueue = static_cast<DWORD>(m_rx.size());
    // Reading the status also clears the accumulated errors, so each error flag is reported once.
    m_errors = 0;
    return m_failure;
}

SysError QueuedCommDevice::modemStatus(DWORD& status) {
    beforeAccess();
    std::lock_guard lock(m_mutex);
    status = m_modem;
    return m_failure;
}

SysError QueuedCommDevice::setEventMask(DWORD mask) {
    std::lock_guard lock(m_mutex);
    m_mask = mask;
    m_pending = 0;
    ++m_maskWrites;
    return m_failure;
}

SysError QueuedCommDevice::waitEvent(std::span<platform::Event* const> wake, DWORD& events,
                                     int& woken) {
    events = 0;
    woken = -1;
    std::vector<platform::Event*> all(wake.begin(), wake.end());
    all.push_back(&m_eventSignal);
    for (;;) {
        // wake[0] takes priority over pending events and failure; the other wake events are
        // checked only after both, and woken gives the index of the one that ended the wait.
        if (!wake.empty() && wake[0]->isSet()) {
            woken = 0;
            return err::Success;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_failure != err::Success) return m_failure;
            if (m_pending != 0) {
                events = m_pending;
                m_pending = 0;
                return err::Success;
            }
            // Reset while still locked and only after finding nothing pending, so a raise after
            // the unlock sets it again and the wait below does not miss it.
            m_eventSignal.reset();
        }
        for (std::size_t i = 1; i < wake.size(); ++i) {
            if (wake[i]->isSet()) {
                woken = static_cast<int>(i);
                return err::Success;
            }
        }
        // Duration(-1) waits without limit; only one of the events ends it, and the loop then
        // checks everything again.
        const auto r = platform::waitFd(-1, 0, all, Duration(-1));
        if (r.kind == platform::FdWaitResult::Kind::Failed) return r.error;
    }
}

}  // namespace sendra
