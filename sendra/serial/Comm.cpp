#include "sendra/serial/Comm.h"

#include <system_error>

#include "platform/NativeThread.h"
#include "sendra/serial/CommTimeouts.h"
#include "sendra/serial/PortName.h"

namespace sendra {

namespace err = platform::err;

namespace {

// Errors after which the device does not come back by itself: it must be opened anew.
bool isDeviceGone(SysError e) {
    switch (e) {
        case err::DeviceNotConnected:
        case err::DeviceRemoved:
        case err::IoDevice:
        case err::BrokenPipe:
        case err::ConnectionReset:
        case err::ConnectionTimedOut:
        case err::NetworkUnreachable:
        case err::HostUnreachable:
            return true;
        default:
            return false;
    }
}

}  // namespace

CComm::CComm() {
    m_dcb.BaudRate = 9600;
    m_dcb.ByteSize = 8;
    m_dcb.Parity = NOPARITY;
    m_dcb.StopBits = ONESTOPBIT;
    m_dcb.fDtrControl = DTR_CONTROL_ENABLE;
    m_dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    m_timeouts.ReadIntervalTimeout = MAXDWORD;
    m_timeouts.ReadTotalTimeoutMultiplier = 0;
    m_timeouts.ReadTotalTimeoutConstant = 0;
    m_timeouts.WriteTotalTimeoutMultiplier = 0;
    m_timeouts.WriteTotalTimeoutConstant = 5000;
}

CComm::~CComm() {
    Close();
    StopEventThread();
}

void CComm::SetDeviceProvider(IDeviceProvider* provider) {
    m_pProvider = provider;
}

IDeviceProvider& CComm::Provider() const {
    return m_pProvider ? *m_pProvider : systemDevices();
}

platform::Clock& CComm::Clock() const {
    std::shared_lock lock(m_ioLock);
    return m_hDevice ? m_hDevice->clock() : Provider().clock();
}

void CComm::SetQueueSizes(DWORD rxBytes, DWORD txBytes) {
    m_dwRxQueue = rxBytes;
    m_dwTxQueue = txBytes;
}

BOOL CComm::Fail(SysError error) {
    m_dwLastError = error;
    return false;
}

void CComm::NoteDeviceError(SysError error) {
    if (error == err::Success || error == err::OperationAborted) return;
    m_dwLastError = error;
    if (isDeviceGone(error)) {
        SysError none = err::Success;
        m_deviceLost.compare_exchange_strong(none, error);
    }
}

const DCB CComm::Dcb() const {
    std::lock_guard lock(m_settingsMutex);
    return m_dcb;
}

void CComm::SetDcb(const DCB& dcb) {
    std::lock_guard lock(m_settingsMutex);
    m_dcb = dcb;
}

BOOL CComm::Open() {
    Close();
    std::unique_lock lock(m_ioLock);
    m_evAbort.reset();
    m_deviceLost = err::Success;
    const std::string name = GetPortName();
    std::unique_ptr<ICommDevice> device = Provider().createDevice(name);
    if (!device) return Fail(err::FileNotFound);
    if (SysError e = device->open(name)) return Fail(e);
    SysError e = device->setEventMask(EV_RXCHAR);
    if (!e) e = device->setupQueues(m_dwRxQueue, m_dwTxQueue);
    if (e) {
        device->close();
        return Fail(e);
    }
    m_hDevice = std::move(device);
    m_strOpenName = name;
    if (!ApplySettingsLocked()) {
        m_bOpen = false;
        m_hDevice->close();
        m_hDevice.reset();
        return false;
    }
    m_bOpen = true;
    if (Dcb().fDtrControl == DTR_CONTROL_ENABLE) m_hDevice->escape(SETDTR);
    return true;
}

BOOL CComm::Close() {
    if (!m_bOpen) return true;
    // Stays set until the next Open, so that reads and writes of other threads end now
    // and later ones fail at once.
    m_evAbort.set();
    StopEventThread();
    std::unique_lock lock(m_ioLock);
    if (m_hDevice) {
        m_hDevice->escape(CLRDTR);
        m_hDevice->purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        m_hDevice->close();
        m_hDevice.reset();
    }
    m_strOpenName.clear();
    m_bOpen = false;
    return true;
}

BOOL CComm::ApplySettings() {
    std::shared_lock lock(m_ioLock);
    return ApplySettingsLocked();
}

BOOL CComm::ApplySettingsLocked() {
    if (!m_hDevice) return Fail(err::InvalidHandle);
    DCB dcb;
    {
        std::lock_guard settings(m_settingsMutex);
        m_dcb.DCBlength = sizeof(DCB);
        m_dcb.XonLim = 100;
        m_dcb.XoffLim = 100;
        m_dcb.XonChar = 0x11;
        m_dcb.XoffChar = 0x13;
        m_dcb.fBinary = true;
        m_dcb.fDsrSensitivity = false;
        dcb = m_dcb;
    }
    // Our devices have no shared wait mask, so the line-event thread runs on during the
    // drain.
    m_hDevice->drain(m_evAbort);
    if (SysError e = m_hDevice->setState(dcb)) {
        CommStatus status;
        m_hDevice->clearError(status);
        m_dwErrorFlags = status.errors;
        return Fail(e);
    }
    return true;
}

COMMTIMEOUTS CComm::CurrentTimeouts() const {
    std::lock_guard lock(m_settingsMutex);
    return m_timeouts;
}

BOOL CComm::SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant) {
    {
        std::lock_guard lock(m_settingsMutex);
        m_timeouts.ReadIntervalTimeout = interval;
        m_timeouts.ReadTotalTimeoutMultiplier = multiplier;
        m_timeouts.ReadTotalTimeoutConstant = constant;
    }
    return m_bOpen ? true : Fail(err::InvalidHandle);
}

BOOL CComm::SetWriteTimeouts(DWORD multiplier, DWORD constant) {
    {
        std::lock_guard lock(m_settingsMutex);
        m_timeouts.WriteTotalTimeoutMultiplier = multiplier;
        m_timeouts.WriteTotalTimeoutConstant = constant;
    }
    return m_bOpen ? true : Fail(err::InvalidHandle);
}

DWORD CComm::ReadLocked(void* buffer, DWORD count, const COMMTIMEOUTS& timeouts) {
    if (!m_hDevice || count == 0) return 0;
    DWORD got = 0;
    const SysError e = m_hDevice->read(buffer, count, timeouts, m_evAbort, got);
    if (e != err::Success) {
        NoteDeviceError(e);
        return 0;
    }
    return got;
}

DWORD CComm::Read(void* buffer, DWORD count) {
    std::shared_lock lock(m_ioLock);
    return ReadLocked(buffer, count, CurrentTimeouts());
}

// Bytes the queue was seen to hold are read as they are: a read under the port's time-outs
// would first wait for the line to be readable, a system call that finds what is known.
DWORD CComm::ReadBuffered(void* buffer, DWORD count) {
    std::shared_lock lock(m_ioLock);
    return ReadLocked(buffer, count, kReadReturnsAtOnce);
}

DWORD CComm::ReadAvailable(void* buffer, DWORD count) {
    std::shared_lock lock(m_ioLock);
    if (!m_hDevice) return 0;
    CommStatus status;
    if (const SysError e = m_hDevice->clearError(status); e != err::Success) {
        NoteDeviceError(e);
        return 0;
    }
    m_dwErrorFlags = status.errors;
    if (status.errors != 0) return 0;
    const DWORD n = std::min(count, status.inQueue);
    return n == 0 ? 0 : ReadLocked(buffer, n, kReadReturnsAtOnce);
}

int CComm::ReadByte(int& value) {
    std::uint8_t b = 0;
    if (Read(&b, 1) != 1) return 0;
    value = b;
    return 1;
}

BOOL CComm::Write(const void* buffer, DWORD count) {
    std::shared_lock lock(m_ioLock);
    if (!m_hDevice) return false;
    DWORD written = 0;
    const SysError e = m_hDevice->write(buffer, count, CurrentTimeouts(), m_evAbort, written);
    NoteDeviceError(e);
    return e == err::Success && written == count;
}

BOOL CComm::WriteByte(std::uint8_t byte) {
    return Write(&byte, 1);
}

DWORD CComm::InQueue() {
    std::shared_lock lock(m_ioLock);
    if (!m_hDevice) return 0;
    CommStatus status;
    if (const SysError e = m_hDevice->clearError(status); e != err::Success) {
        NoteDeviceError(e);
        return 0;
    }
    m_dwErrorFlags = status.errors;
    return status.inQueue;
}

ICommDevice* CComm::HandleIfOpen(const std::string& name) const {
    // Asked from other threads than the one that opens and closes: a port in the middle of
    // its open or close (which may wait on a network peer) counts as not open, rather than
    // holding the asking window until it is done.
    std::shared_lock lock(m_ioLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_bOpen || FirstToken(name) != m_strOpenName) return nullptr;
    return m_hDevice.get();
}

BOOL CComm::EscapeCommFunction(DWORD function) {
    std::shared_lock lock(m_ioLock);
    if (!m_hDevice) return Fail(err::InvalidHandle);
    if (SysError e = m_hDevice->escape(function)) return Fail(e);
    return true;
}

BOOL CComm::GetCommModemStatus(DWORD& status) {
    std::shared_lock lock(m_ioLock);
    status = 0;
    if (!m_hDevice) return Fail(err::InvalidHandle);
    if (SysError e = m_hDevice->modemStatus(status)) return Fail(e);
    return true;
}

BOOL CComm::FlushFileBuffers() {
    std::shared_lock lock(m_ioLock);
    if (!m_hDevice) return Fail(err::InvalidHandle);
    if (SysError e = m_hDevice->flush(m_evAbort)) return Fail(e);
    return true;
}

// --- line-event thread -------------------------------------------------------------

BOOL CComm::SetEventCallback(EventCallback callback, DWORD mask) {
    if (!callback) return StopEventThread();
    std::lock_guard control(m_threadMutex);
    // Holding the event lock keeps a new thread from starting its body before the
    // callback and mask are stored.
    std::lock_guard lock(m_eventMutex);
    const bool starting = !m_threadRunning;
    if (starting) {
        if (m_thread.joinable()) m_thread.join();  // it ended on its own
        m_evStop.reset();
        m_threadRunning = true;
        try {
            m_thread = std::thread(&CComm::EventThreadBody, this);
        } catch (const std::system_error& e) {
            m_threadRunning = false;
            return Fail(platform::fromErrno(e.code().value()));
        }
    }
    m_callback = std::move(callback);
    if (starting) {
        // A new thread arms the device with the mask it reads at its start; a change signal
        // left from before would make its first wait return at once and re-arm, and a CTS
        // or DSR change in that gap would be lost.
        m_dwUserMask = mask;
        m_evMaskChanged.reset();
    } else if (mask != m_dwUserMask) {
        m_dwUserMask = mask;
        m_evMaskChanged.set();
    }
    return true;
}

BOOL CComm::StopEventThread() {
    std::lock_guard control(m_threadMutex);
    if (!m_thread.joinable()) return true;
    {
        std::lock_guard lock(m_eventMutex);
        m_callback = nullptr;
    }
    m_evStop.set();
    // Called from the callback: the thread ends after it returns; a later start or the
    // destructor collects it.
    if (m_thread.get_id() == std::this_thread::get_id()) return true;
    m_thread.join();
    return true;
}

void CComm::EventThreadBody() {
    // So that CTS, DSR and receive events reach the window at once; where the system
    // refuses (no right to raise priorities) the thread runs at normal priority.
    platform::setThreadPriority(platform::currentThreadId(), platform::priority::Highest);
    SysError result = err::InternalError;
    DWORD userMask;
    {
        std::lock_guard lock(m_eventMutex);
        userMask = m_dwUserMask;
    }
    try {
        std::shared_lock io(m_ioLock);
        if (!m_hDevice) {
            result = err::InvalidHandle;
        } else if (SysError e = m_hDevice->setEventMask(userMask | EV_RXCHAR | EV_ERR)) {
            result = e;
        } else {
            platform::Event* wake[] = {&m_evStop, &m_evMaskChanged};
            for (bool leave = false; !leave;) {
                DWORD events = 0;
                int woken = -1;
                if (SysError w = m_hDevice->waitEvent(wake, events, woken)) {
                    // A device that went away ends the thread; the reads and writes that
                    // follow learn it from here at once.
                    if (isDeviceGone(w)) {
                        SysError none = err::Success;
                        m_deviceLost.compare_exchange_strong(none, w);
                    }
                    result = w;
                    break;
                }
                if (woken == 0) {
                    m_hDevice->setEventMask(0);
                    result = err::Success;
                    break;
                }
                if (woken == 1) {
                    m_hDevice->setEventMask(0);
                    {
                        std::lock_guard lock(m_eventMutex);
                        m_evMaskChanged.reset();
                        userMask = m_dwUserMask;
                    }
                    if (SysError m = m_hDevice->setEventMask(userMask | EV_RXCHAR | EV_ERR)) {
                        result = m;
                        leave = true;
                    }
                    continue;
                }
                EventCallback callback;
                {
                    std::lock_guard lock(m_eventMutex);
                    callback = m_callback;
                }
                if ((events & userMask) && callback) {
                    // Not under the device lock: the callback may use the port.
                    io.unlock();
                    callback(events);
                    io.lock();
                    if (!m_hDevice) {
                        result = err::InvalidHandle;
                        break;
                    }
                }
            }
        }
    } catch (...) {
        result = err::InternalError;
    }
    m_threadResult = result;
    m_threadRunning = false;
}

}  // namespace sendra
