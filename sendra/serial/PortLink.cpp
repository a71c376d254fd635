/*
 * Wraps either a CComm serial port or a CUsbComm link, and keeps one process-wide instance pointer
 * so the plain line-event callback can reach the living link. Open stores the names under
 * m_linkMutex, sets the line parameters, queue sizes and timeouts, then registers
 * ForwardCommEvent. Every I/O and modem-line call goes through Port(), which yields null and
 * records an error when there is no serial port. Failures land in m_lastError through Fail.
 * Successful writes post WM_PORT_TRANSMITTED to the sink, and each stop or abort request pairs an
 * atomic flag with an event.
 */
#include "sendra/serial/PortLink.h"

#include <mutex>

#include "sendra/serial/PortName.h"

namespace sendra {

namespace err = platform::err;

namespace {

std::mutex g_instanceMutex;
CPortLink* g_instance = nullptr;

constexpr DWORD kRxQueue = 20000;
constexpr DWORD kTxQueue = 4000;

}  // namespace

// The newest link takes the slot; the destructor clears it only while it still points here, so
// destroying an older link leaves a newer one reachable.
CPortLink::CPortLink() {
    std::lock_guard lock(g_instanceMutex);
    g_instance = this;
}

CPortLink::~CPortLink() {
    // Closing the port stops the line-event thread before the instance goes away.
    {
        // Held during destruction so HandleForName and LineSettingsFor on another thread never see
        // a port object that is half destroyed.
        std::lock_guard link(m_linkMutex);
        m_pComm.reset();
        m_pUsb.reset();
    }
    std::lock_guard lock(g_instanceMutex);
    if (g_instance == this) g_instance = nullptr;
}

CPortLink* CPortLink::Instance() {
    std::lock_guard lock(g_instanceMutex);
    return g_instance;
}

// Looks the instance up on every event, so once the slot is cleared further events reach nobody.
void CPortLink::ForwardCommEvent(DWORD events) {
    if (CPortLink* link = Instance()) link->OnCommEvent(events);
}

void CPortLink::SetDeviceProvider(IDeviceProvider* provider) {
    m_pProvider = provider;
    if (m_pComm) m_pComm->SetDeviceProvider(provider);
}

platform::Clock& CPortLink::Clock() const {
    if (m_pComm) return m_pComm->Clock();
    return m_pProvider ? m_pProvider->clock() : platform::systemClock();
}

// Always returns false, so callers can write `ok ? true : Fail(error)` in one expression.
BOOL CPortLink::Fail(SysError error) {
    m_lastError = error;
    return false;
}

CComm* CPortLink::Port() {
    // The error tells whether the USB link is active (kUsbLinkError) or no port was ever opened
    // (InvalidHandle).
    if (!m_pComm) Fail(m_pUsb ? kUsbLinkError : err::InvalidHandle);
    return m_pComm.get();
}

SysError CPortLink::Open(const std::string& name, int baud, int cts) {
    m_nBaud = baud;
    // Cleared first, so a reopen that fails at any step leaves IsPortOpen false.
    m_bPortOpen = false;
    // Compared as the whole string: "USB Port" followed by a description takes the serial path.
    if (name == kUsbPortName) return OpenUsbLink(name);

    // The stored port name is the translated one, while the short name is the caller's first
    // token; HandleForName accepts either.
    const std::string mapped = MapUsbName(name, m_sysRoot);
    {
        std::lock_guard lock(m_linkMutex);
        // Opening a serial port ends the USB link, which would otherwise stay and fail every later
        // USB open. The CComm object is reused across reopens.
        m_pUsb.reset();
        if (!m_pComm) {
            m_pComm = std::make_unique<CComm>();
            m_pComm->SetDeviceProvider(m_pProvider);
        }
        m_strShortPortName = FirstToken(name);
        m_strPortName = mapped;
        m_pComm->SetPortName(m_strPortName);
    }

    // Starts from the port's current DCB, so fields not set here keep their values. Only bit 0 of
    // cts counts: 3 turns CTS flow on, 2 turns it off.
    DCB dcb = m_pComm->Dcb();
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = (cts & 1) != 0;
    dcb.fOutxDsrFlow = false;
    dcb.fOutX = false;
    dcb.fInX = false;
    m_pComm->SetDcb(dcb);
    m_pComm->SetQueueSizes(kRxQueue, kTxQueue);

    if (!m_pComm->Open()) {
        Fail(m_pComm->LastError());
        return m_lastError;
    }
    // Following the header's rule, a 1000-byte write is allowed 2 × 1000 + 500 = 2500 ms.
    if (!m_pComm->SetReadTimeouts(kPortReadTimeoutMs, 0, kPortReadTimeoutMs) ||
        !m_pComm->SetWriteTimeouts(2, 500)) {
        Fail(m_pComm->LastError());
        return m_lastError;
    }
    m_bPortOpen = true;
    // Registered only after the port is open with its timeouts.
    StartLineEvents(&CPortLink::ForwardCommEvent);
    return err::Success;
}

SysError CPortLink::OpenUsbLink(const std::string& name) {
    // The serial port's line-event thread reads the link (the cradle asks for the modem
    // lines): it ends before the port object does, and nothing of the port object is used
    // by any thread while it goes.
    if (m_pComm) m_pComm->SetEventCallback(nullptr, 0);
    // Closed after the lock is given up (declared first, destroyed last): a close may wait
    // for a network peer, and the window must not wait for it.
    std::unique_ptr<CComm> previous;
    std::lock_guard lock(m_linkMutex);
    m_strPortName = name;
    m_strShortPortName = FirstToken(name);
    previous = std::move(m_pComm);
    // The link stays until a serial port is opened, so every later try fails here.
    if (m_pUsb) {
        Fail(m_pUsb->LastError());
        return m_lastError;
    }
    m_pUsb = std::make_unique<CUsbComm>();
    m_pUsb->SetName(name);
    // The result is taken from LastError after Open and recorded through Fail even when it is
    // zero.
    m_pUsb->Open();
    Fail(m_pUsb->LastError());
    return m_lastError;
}

BOOL CPortLink::SetBaudAndCts(int baud, int cts) {
    // Stored before Port(), so Baud() reports the requested rate even when there is no port or
    // applying fails.
    m_nBaud = baud;
    CComm* port = Port();
    if (!port) return false;
    DCB dcb = port->Dcb();
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.fOutxCtsFlow = (cts & 1) != 0;
    port->SetDcb(dcb);
    // Editing the DCB copy changes nothing on the device until ApplySettings; on failure the
    // port's error becomes the link's last error.
    return port->ApplySettings() ? true : Fail(port->LastError());
}

BOOL CPortLink::SetCtsHandshake(int cts) {
    CComm* port = Port();
    if (!port) return false;
    DCB dcb = port->Dcb();
    dcb.fOutxCtsFlow = (cts & 1) != 0;
    port->SetDcb(dcb);
    return port->ApplySettings() ? true : Fail(port->LastError());
}

DWORD CPortLink::Read(void* buffer, DWORD count) {
    CComm* port = Port();
    // With no port this returns 0 bytes, and m_lastError says why.
    return port ? port->Read(buffer, count) : 0;
}

DWORD CPortLink::ReadAvailable(void* buffer, DWORD count) {
    CComm* port = Port();
    return port ? port->ReadAvailable(buffer, count) : 0;
}

int CPortLink::ReadByte(int& value) {
    CComm* port = Port();
    return port ? port->ReadByte(value) : 0;
}

int CPortLink::ReadByteIfAvailable(int& value) {
    CComm* port = Port();
    // Checks the input queue first and reads through ReadBuffered, so no read timeout is spent.
    // When 0 is returned, value is left as it was.
    if (!port || port->InQueue() == 0) return 0;
    std::uint8_t b = 0;
    if (port->ReadBuffered(&b, 1) != 1) return 0;
    value = b;
    return 1;
}

void CPortLink::PostTransmitted(DWORD count) {
    // Runs only after a write the port reports as successful, with the byte count in wParam.
    if (m_pSink) m_pSink->post(WM_PORT_TRANSMITTED, count, 0);
}

BOOL CPortLink::WriteByte(std::uint8_t byte) {
    CComm* port = Port();
    if (!port || !port->WriteByte(byte)) return false;
    PostTransmitted(1);
    return true;
}

BOOL CPortLink::Write(const void* buffer, DWORD count) {
    CComm* port = Port();
    if (!port || !port->Write(buffer, count)) return false;
    PostTransmitted(count);
    return true;
}

BOOL CPortLink::StartLineEvents(CComm::EventCallback callback) {
    CComm* port = Port();
    return port ? port->SetEventCallback(std::move(callback), kPortLinkEvents) : false;
}

BOOL CPortLink::StopLineEvents() {
    CComm* port = Port();
    return port ? port->SetEventCallback(nullptr, 0) : false;
}

BOOL CPortLink::Escape(DWORD function) {
    CComm* port = Port();
    if (!port) return false;
    return port->EscapeCommFunction(function) ? true : Fail(port->LastError());
}

BOOL CPortLink::RaiseRts() {
    return Escape(SETRTS);
}
BOOL CPortLink::DropRts() {
    return Escape(CLRRTS);
}
BOOL CPortLink::RaiseDtr() {
    return Escape(SETDTR);
}
BOOL CPortLink::DropDtr() {
    return Escape(CLRDTR);
}

BOOL CPortLink::GetModemStatus(DWORD& status) {
    status = 0;
    CComm* port = Port();
    if (!port) return false;
    return port->GetCommModemStatus(status) ? true : Fail(port->LastError());
}

BOOL CPortLink::FlushTransmit() {
    CComm* port = Port();
    if (!port) return false;
    return port->FlushFileBuffers() ? true : Fail(port->LastError());
}

SysError CPortLink::PortLost() const {
    std::lock_guard lock(m_linkMutex);
    // Locked because the window thread may ask while the transfer thread replaces m_pComm; with no
    // serial port nothing can be lost.
    return m_pComm ? m_pComm->DeviceLost() : err::Success;
}

ICommDevice* CPortLink::HandleForName(const std::string& name) const {
    std::lock_guard lock(m_linkMutex);
    if (m_pUsb || !m_pComm) return nullptr;
    // The short name is swapped for the translated name that was actually opened; any other name
    // is passed on as given.
    return m_pComm->HandleIfOpen(name == m_strShortPortName ? m_strPortName : name);
}

bool CPortLink::LineSettingsFor(const std::string& name, DCB& dcb) const {
    std::lock_guard lock(m_linkMutex);
    if (m_pUsb || !m_pComm ||
        !m_pComm->HandleIfOpen(name == m_strShortPortName ? m_strPortName : name))
        return false;
    // Copied while the lock is held, so the window never reads the DCB while Open replaces the
    // port.
    dcb = m_pComm->Dcb();
    return true;
}

std::string CPortLink::PortName() const {
    std::lock_guard lock(m_linkMutex);
    return m_strPortName;
}

std::string CPortLink::ShortPortName() const {
    std::lock_guard lock(m_linkMutex);
    return m_strShortPortName;
}

void CPortLink::RequestStop() {
    m_bStopRequested = true;
    m_evStop.set();
}

void CPortLink::RequestAbort() {
    m_bAbortRequested = true;
    m_evAbort.set();
}

// Only the stop request can be cleared; once requested, the abort flag and event stay set for the
// rest of the link's life.
void CPortLink::ClearStopRequest() {
    m_bStopRequested = false;
    m_evStop.reset();
}

}  // namespace sendra
