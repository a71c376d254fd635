#pragma once
// The bottom layer of the transfer engine object: opens the port with the line parameters
// the transfers need (8N1, DTR and RTS on, optional CTS flow, queues 20000/4000, reads that
// end when the buffer is full or 100 ms after they started, writes allowed 2 ms per byte
// plus 500 ms), gives the engine its byte reads and writes, posts the transmit notice,
// forwards line events to OnCommEvent, and offers the rate, handshake and modem-line
// changes that cradle handling needs.
//
// At most one port link lives at a time: the line-event callback is a plain function that
// forwards to the instance. A derived class that implements OnCommEvent must call
// StopLineEvents() in its own destructor, so that no event arrives while it is half
// destroyed.
//
// Threads: Open, the rate changes, reads, writes and the modem-line calls run on the
// transfer thread; OnCommEvent on the port's line-event thread; HandleForName and the
// stop/abort requests on the window thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Event.h"
#include "sendra/serial/Comm.h"
#include "sendra/serial/MessageSink.h"
#include "sendra/serial/UsbComm.h"

namespace sendra {

// Posted after every successful write: wParam = bytes written, lParam 0.
inline constexpr unsigned WM_PORT_TRANSMITTED = WM_USER + 1018;

// The line events the port link asks for: EV_RXCHAR | EV_CTS | EV_DSR.
inline constexpr DWORD kPortLinkEvents = EV_RXCHAR | EV_CTS | EV_DSR;

// A read ends when its buffer is full or this long after it started.
inline constexpr int kPortReadTimeoutMs = 100;

// The exact name that selects the direct USB link.
inline constexpr const char* kUsbPortName = "USB Port";

class CPortLink {
public:
    CPortLink();
    virtual ~CPortLink();
    CPortLink(const CPortLink&) = delete;
    CPortLink& operator=(const CPortLink&) = delete;

    // Called with the event word on the port's line-event thread.
    virtual DWORD OnCommEvent(DWORD events) = 0;

    // Opens (or reopens) the port; 0, or the error of the step that failed. "USB Port"
    // takes the direct USB link, which always fails (kUsbLinkError); any other name is
    // translated by MapUsbName. cts: bit 0 switches CTS output flow control on.
    SysError Open(const std::string& name, int baud, int cts);
    // Stores baud in the link even when it then fails; sets rate and CTS flow and applies.
    BOOL SetBaudAndCts(int baud, int cts);
    BOOL SetCtsHandshake(int cts);

    DWORD Read(void* buffer, DWORD count);
    DWORD ReadAvailable(void* buffer, DWORD count);
    int ReadByte(int& value);
    // Reads one byte only when one is waiting; never waits.
    int ReadByteIfAvailable(int& value);
    BOOL WriteByte(std::uint8_t byte);
    BOOL Write(const void* buffer, DWORD count);

    BOOL StartLineEvents(CComm::EventCallback callback);
    BOOL StopLineEvents();

    BOOL RaiseRts();
    BOOL DropRts();
    BOOL RaiseDtr();
    BOOL DropDtr();
    BOOL GetModemStatus(DWORD& status);
    BOOL FlushTransmit();

    // The device of the open serial port when name (or, for the short name, the stored
    // name it was translated to) is its name; null when the USB link is in use or no
    // serial port exists.
    ICommDevice* HandleForName(const std::string& name) const;

    // The error that showed the serial port's device has gone since it was opened (see
    // CComm::DeviceLost); 0 while it is there.
    SysError PortLost() const;

    // The error of the last failed operation, as the system's last error would be.
    SysError GetLastError() const { return m_lastError; }
    // The clock of the port: the engine measures and waits on it.
    platform::Clock& Clock() const;

    // Where transmit notices go (null: nowhere). Not owned.
    void SetMessageSink(IMessageSink* sink) { m_pSink = sink; }
    // Where the serial port gets its device (null: real ports); for tests and the
    // simulator. Not owned; must outlive the link.
    void SetDeviceProvider(IDeviceProvider* provider);
    // The root of the system tree for the port list (tests).
    void SetSystemRoot(std::filesystem::path root) { m_sysRoot = std::move(root); }

    // Stop and abort requests of the transfer worker: flags the engine polls between its
    // reads, with events that end its waits.
    void RequestStop();
    void RequestAbort();
    bool StopRequested() const { return m_bStopRequested; }
    bool AbortRequested() const { return m_bAbortRequested; }
    platform::Event& StopEvent() { return m_evStop; }
    platform::Event& AbortEvent() { return m_evAbort; }

    // Copies: the transfer thread replaces the names when it opens a port while the window
    // and the line-event thread may ask.
    std::string PortName() const;
    std::string ShortPortName() const;
    int Baud() const { return m_nBaud; }
    bool IsPortOpen() const { return m_bPortOpen; }
    // The serial port object, for the transfer thread that opens and replaces it (and
    // tests). Other threads ask HandleForName or LineSettingsFor.
    CComm* SerialPort() const { return m_pComm.get(); }
    // The line settings of the open serial port when name is its name (as HandleForName
    // matches it); false otherwise. For the window: read under the link's lock.
    bool LineSettingsFor(const std::string& name, DCB& dcb) const;

    // The living port link, or null.
    static CPortLink* Instance();
    // The line-event callback that Open registers.
    static void ForwardCommEvent(DWORD events);

protected:
    // Clears the stop request and its event (the cradle layer's ResetStop).
    void ClearStopRequest();

private:
    SysError OpenUsbLink(const std::string& name);
    BOOL Fail(SysError error);
    // The serial port, or null with the last error set.
    CComm* Port();
    BOOL Escape(DWORD function);
    void PostTransmitted(DWORD count);

    // Guards the names and the two port objects against HandleForName on another thread;
    // the transfer thread takes it to replace them, and reads them without it.
    mutable std::mutex m_linkMutex;
    std::unique_ptr<CComm> m_pComm;
    std::unique_ptr<CUsbComm> m_pUsb;
    std::string m_strPortName;
    std::string m_strShortPortName;
    std::atomic<int> m_nBaud{0};
    std::atomic<bool> m_bStopRequested{false};
    std::atomic<bool> m_bAbortRequested{false};
    std::atomic<bool> m_bPortOpen{false};
    platform::Event m_evAbort;
    platform::Event m_evStop;
    std::atomic<SysError> m_lastError{0};
    IMessageSink* m_pSink = nullptr;
    IDeviceProvider* m_pProvider = nullptr;
    std::filesystem::path m_sysRoot = "/";
};

}  // namespace sendra
