#pragma once
// Common ground of the backends whose line lives in this process (the network port and
// the in-memory line): a receive queue filled by someone else, the modem input lines, line
// errors and the event word, all under one lock, with the read, error, modem and event
// operations built on them.

#include <deque>
#include <mutex>

#include "sendra/serial/CommDevice.h"

namespace sendra {

class QueuedCommDevice : public ICommDevice {
public:
    SysError setupQueues(DWORD rxBytes, DWORD txBytes) override;
    SysError read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts, platform::Event& abort,
                  DWORD& got) override;
    SysError clearError(CommStatus& status) override;
    SysError modemStatus(DWORD& status) override;
    SysError setEventMask(DWORD mask) override;
    SysError waitEvent(std::span<platform::Event* const> wake, DWORD& events, int& woken) override;

protected:
    static constexpr DWORD kDefaultRxQueue = 4096;

    // --- with m_mutex held ---
    // Appends received bytes; what does not fit is lost and reported as CE_RXOVER.
    void receiveLocked(std::span<const std::uint8_t> bytes);
    void raiseLocked(DWORD events);
    void addErrorsLocked(DWORD ceFlags);
    // New MS_ state of the input lines; raises EV_CTS/EV_DSR/EV_RLSD/EV_RING for changes.
    void setModemStatusLocked(DWORD status);
    // The line is gone: reads and event waits fail with this error from now on.
    void failLocked(SysError error);
    // Back to a fresh line: queue, errors, events and failure cleared.
    void resetLocked(DWORD modemStatus);
    std::size_t rxFreeLocked() const { return m_rxCapacity - std::min(m_rxCapacity, m_rx.size()); }

    // --- without the lock ---
    // Runs before every read pass (the in-memory line delivers scheduled bytes here).
    virtual void beforeAccess() {}
    // Waits until `signal` or `abort` is set or the device's clock reaches `deadline`.
    virtual void waitUntil(platform::Duration deadline, platform::Event& signal,
                           platform::Event& abort);
    // Called after a read took bytes out of a queue that was full.
    virtual void onRxSpace() {}

    mutable std::mutex m_mutex;
    std::deque<std::uint8_t> m_rx;
    std::size_t m_rxCapacity = kDefaultRxQueue;
    DWORD m_errors = 0;
    DWORD m_modem = 0;
    DWORD m_mask = 0;
    DWORD m_pending = 0;  // events of the mask not yet reported
    unsigned m_maskWrites = 0;
    SysError m_failure = 0;
    platform::Event m_rxSignal;     // set when bytes arrive or the line fails
    platform::Event m_eventSignal;  // set when an event of the mask happens
};

}  // namespace sendra
