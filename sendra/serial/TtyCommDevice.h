#pragma once
// The device backend for serial device nodes (UARTs, USB serial adapters, pty slaves) on
// the system clock. Line events come from the driver's counters where it keeps them (so
// that even a short CTS pulse is seen), else from watching the modem lines every 10 ms;
// a device without modem lines (a pty) reports receive events only.

#include <mutex>

#include "platform/TtyDevice.h"
#include "sendra/serial/CommDevice.h"

namespace sendra {

class TtyCommDevice final : public ICommDevice {
public:
    platform::Clock& clock() override { return platform::systemClock(); }

    SysError open(const std::string& portName) override;
    void close() override;
    SysError setupQueues(DWORD rxBytes, DWORD txBytes) override;
    SysError setState(const DCB& dcb) override;
    SysError read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts, platform::Event& abort,
                  DWORD& got) override;
    SysError write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                   platform::Event& abort, DWORD& written) override;
    SysError drain(platform::Event& abort) override;
    SysError flush(platform::Event& abort) override { return drain(abort); }
    SysError clearError(CommStatus& status) override;
    SysError outQueue(DWORD& bytes) override;
    SysError purge(DWORD flags) override;
    SysError escape(DWORD function) override;
    SysError modemStatus(DWORD& status) override;
    SysError setEventMask(DWORD mask) override;
    SysError waitEvent(std::span<platform::Event* const> wake, DWORD& events, int& woken) override;

private:
    // Waits until the transmitter has sent everything or the deadline passed; `left` is
    // what was still queued then.
    SysError waitSent(platform::Duration deadline, platform::Event& abort, std::uint32_t& left);
    // How long the line takes for this many bytes at the current rate and format.
    platform::Duration lineTime(std::uint32_t bytes) const;
    DWORD collectEvents(bool rxSeen);
    DWORD errorFlagsSince(const platform::LineCounters& before,
                          const platform::LineCounters& now) const;

    platform::TtyDevice m_tty;
    // Settings change on one thread while another reads or writes and times its waits by
    // them: the pair is read and written together under its lock.
    mutable std::mutex m_rateMutex;
    DWORD m_baud = 9600;
    unsigned m_bitsPerByte = 10;

    std::mutex m_errorMutex;  // error query on the reader's thread
    platform::LineCounters m_errorBase;

    std::mutex m_eventMutex;  // event state of the watcher thread
    DWORD m_mask = 0;
    bool m_haveCounters = false;
    bool m_haveModemLines = false;
    platform::LineCounters m_eventBase;
    unsigned m_lineBase = 0;
    std::uint32_t m_inQueueBase = 0;
};

}  // namespace sendra
