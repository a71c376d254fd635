#pragma once
// The serial port object: opens a port on its device backend, applies the line settings,
// reads and writes under the time-outs, drains the transmitter before settings change,
// controls the modem lines and runs a line-event thread that calls a callback on the
// selected events.
//
// Construction defaults: port "COM1", 9600 baud 8N1, DTR on while open, RTS handshake,
// queues 16384/4096, reads return at once with what is buffered, writes time out after
// 5000 ms.
//
// Threads: one thread reads, another writes, the line-event thread waits for events and
// a fourth may open, close and change settings. Close (and the destructor) ends every
// blocked read, write and drain of other threads at once. The callback runs on the
// line-event thread; it must not block on the thread that stops the events.

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "sendra/serial/CommDialogHelper.h"

namespace sendra {

class CComm : public CCommDialogHelper {
public:
    using EventCallback = std::function<void(DWORD events)>;

    CComm();
    ~CComm() override;
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    // Where the next Open gets its device; null (the default) means real ports. The
    // provider must outlive the port.
    void SetDeviceProvider(IDeviceProvider* provider);
    // The clock of the open device, else of the provider: callers measure and wait on it.
    platform::Clock& Clock() const;

    // Stored for the next Open.
    void SetQueueSizes(DWORD rxBytes, DWORD txBytes);

    // Closes the port if open, then opens the stored port name exclusively, sets the
    // queues, applies the settings and raises DTR when DTR control is "enable". false with
    // LastError() set on failure; nothing stays open then (another holder gives 5).
    BOOL Open();
    // Ends every pending wait, stops the line-event thread (waiting for it), drops DTR,
    // purges both queues and closes. true always; nothing happens when closed.
    BOOL Close();
    bool IsOpen() const { return m_bOpen; }

    // Forces binary mode, XON/XOFF characters and limits and no DSR sensitivity, drains the
    // transmitter (bytes queued leave with the old settings), then applies Dcb(). On
    // failure the previous settings stay, LastError() and the error flags are set.
    BOOL ApplySettings();

    // Store the time-outs used by the next reads/writes; false (error 6) when not open.
    BOOL SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant);
    BOOL SetWriteTimeouts(DWORD multiplier, DWORD constant);

    // Reads under the time-outs; the count read, 0 on failure, abort or a closed port. A
    // failure of the device is kept as LastError(), and one that means the device has gone
    // (see DeviceLost) is remembered until the next Open.
    DWORD Read(void* buffer, DWORD count);
    // Reads no more than is buffered; 0 without reading when a line error (framing,
    // overrun, parity, break) is pending: that call clears it, the bytes stay.
    DWORD ReadAvailable(void* buffer, DWORD count);
    // One-byte Read: 1 and value 0..255 when a byte came, else 0.
    int ReadByte(int& value);
    // Reads what is buffered now, never waiting: for bytes the queue is known to hold.
    DWORD ReadBuffered(void* buffer, DWORD count);
    // true only when every byte was sent within the write time-outs; a device failure is
    // kept as for Read.
    BOOL Write(const void* buffer, DWORD count);
    BOOL WriteByte(std::uint8_t byte);
    // Bytes waiting in the receive queue; refreshes the error flags.
    DWORD InQueue();

    // With a callback: starts the line-event thread, or re-arms the running one, for the
    // EV_ bits of mask (the mask-changed signal only when the mask differs). false when
    // the thread cannot be created. With an empty callback: stops the thread and waits
    // for it (from the callback itself: stops without waiting).
    BOOL SetEventCallback(EventCallback callback, DWORD mask);

    // The device when the port is open and the first token of name equals the stored name
    // exactly (case-sensitive); else null (the invalid handle).
    ICommDevice* HandleIfOpen(const std::string& name) const;

    // The error that showed the device has gone (a pulled USB adapter, a hung-up line, a
    // closed pseudo-terminal, a dropped network port), seen by a read, a write, a queue
    // query or the line-event thread since the last Open; 0 while the device is there.
    // Every later read and write would fail at once, so callers end their job on it.
    SysError DeviceLost() const { return m_deviceLost; }

    // --- what the port link works with ---
    ICommDevice* Handle() const { return m_hDevice.get(); }
    // The line settings: a copy, since the line-event thread and the transfer thread may
    // look while another thread changes them. SetDcb stores new ones for ApplySettings
    // (and the next Open). The copy is const so that "Dcb() = settings", which would change
    // nothing, does not compile.
    const DCB Dcb() const;
    void SetDcb(const DCB& dcb);
    const COMMTIMEOUTS& Timeouts() const { return m_timeouts; }
    SysError LastError() const { return m_dwLastError; }
    DWORD ErrorFlags() const { return m_dwErrorFlags; }
    // The modem-line calls on the open device; false with LastError() set on failure.
    BOOL EscapeCommFunction(DWORD function);
    BOOL GetCommModemStatus(DWORD& status);
    BOOL FlushFileBuffers();

    // The exit code of the last line-event thread (0 after a normal stop).
    SysError EventThreadResult() const { return m_threadResult; }

private:
    IDeviceProvider& Provider() const;
    BOOL ApplySettingsLocked();
    DWORD ReadLocked(void* buffer, DWORD count, const COMMTIMEOUTS& timeouts);
    BOOL Fail(SysError error);
    // Keeps a device failure of a read, write or query as the last error, and as the lost
    // device when it says so. Abort is no failure of the device.
    void NoteDeviceError(SysError error);
    BOOL StopEventThread();
    void EventThreadBody();
    COMMTIMEOUTS CurrentTimeouts() const;

    IDeviceProvider* m_pProvider = nullptr;

    // Open and Close hold it exclusively; every device call holds it shared.
    mutable std::shared_mutex m_ioLock;
    // The line settings and time-outs: every read and write of them holds it, whichever
    // lock of the device the caller has.
    mutable std::mutex m_settingsMutex;
    COMMTIMEOUTS m_timeouts;
    std::atomic<SysError> m_dwLastError{0};
    std::atomic<DWORD> m_dwErrorFlags{0};
    std::atomic<SysError> m_deviceLost{0};
    // The name the open device was opened under (the stored name may already be the next
    // port's); written under m_ioLock held exclusively.
    std::string m_strOpenName;

    platform::Event m_evAbort;
    platform::Event m_evStop;
    platform::Event m_evMaskChanged;

    std::mutex m_threadMutex;  // start and stop of the line-event thread
    std::mutex m_eventMutex;   // callback and user mask
    std::thread m_thread;
    std::atomic<bool> m_threadRunning{false};
    std::atomic<SysError> m_threadResult{0};
    EventCallback m_callback;
    DWORD m_dwUserMask = 0;
};

}  // namespace sendra
