/*
 * Sets up the port through one handler object chosen per cradle kind and turns handler results and
 * transfer exceptions into the stored status word. Line events update atomic flags and post
 * notices to the window. The handler pointer is the shared state: SelectHandler replaces it, and
 * CheckCtsChange swaps in a Legacy handler to probe the line. ResetStop at the start of a job
 * makes the changed flags cover only that job.
 */
#include "sendra/cradle/CradleLink.h"

#include <chrono>

#include "sendra/cradle/CradleKinds.h"
#include "sendra/cradle/FixedRateCradle.h"
#include "sendra/cradle/IrAdapterCradle.h"
#include "sendra/cradle/LegacyCradle.h"
#include "sendra/cradle/UniversalCradle.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {

namespace {

// Bit 30 turns a cradle notice (0xA00001xx) into a cradle failure (0xE00001xx).
constexpr XferResult kFailureBit = 0x40000000u;
// Masking bit 30 maps failures onto the notice range, so 0xE0000104 is tested as 0xA0000104.
constexpr XferResult kCradleResultFirst = 0xA0000100u;
constexpr XferResult kCradleResultLast = 0xA00002FFu;

std::unique_ptr<CCradleHandler> makeHandler(CCradleLink& link, int id) {
    switch (HandlerClassForId(id)) {
        case HandlerClass::Legacy:
            return std::make_unique<CLegacyCradle>(link, id);
        case HandlerClass::FixedRate:
            return std::make_unique<CFixedRateCradle>(link, id);
        case HandlerClass::IrAdapter:
            return std::make_unique<CIrAdapterCradle>(link, id);
        case HandlerClass::Universal:
            break;
    }
    // Any id without its own class also arrives here, because HandlerClassForId maps it to
    // Universal.
    return std::make_unique<CUniversalCradle>(link, id);
}

}  // namespace

CCradleLink::CCradleLink(IMessageSink* window, CXferProgress* progress)
    : CXferBase(window, progress) {}

CCradleLink::~CCradleLink() {
    // Set before StopLineEvents so that a line-event thread in its receive pause leaves it at once
    // instead of running out the 110 ms.
    m_evClosing.set();
    StopLineEvents();
}

BOOL CCradleLink::ResetStop() {
    ClearStopRequest();
    m_bCtsChanged = false;
    m_bDsrChanged = false;
    return true;
}

void CCradleLink::SelectHandler(int cradleId) {
    if (m_pHandler && m_pHandler->Kind() == cradleId) return;
    // A new handler starts with kBadPortName as its last port, so its first Setup reopens the
    // port.
    m_pHandler.reset();
    m_pHandler = makeHandler(*this, cradleId);
}

XferResult CCradleLink::SetupPort(const std::string& name, int baud, int cradleId) {
    AppLog().LogNumber(3, "SetupPort:" + name, baud);
    SetResultPort(name);
    XferResult r = result::OK;
    try {
        ResetStop();
        SelectHandler(cradleId);
        // When Baud() gives 0, the wanted rate also serves as the start rate.
        const int startBaud = Baud() != 0 ? Baud() : baud;
        r = m_pHandler->Setup(name, baud, startBaud);
        if (r == result::OK) {
            if (IsCradlePresent()) {
                // Raises a DSR event by hand, so the window gets the DSR state right after set-up.
                OnCommEvent(EV_DSR);
            } else {
                ShowStatus(ids::IDS_NO_DOCKWELL_AT_PORT);
                r = result::DOCKWELL_NOT_AT_PORT;
            }
        }
    } catch (const std::exception& e) {
        // Exceptions from ResetStop, SelectHandler or Setup all end here, and their result is
        // still kept as the status word below.
        r = SetupResultOfException(e);
    }
    SetStatusWord(r);
    return r;
}

XferResult CCradleLink::SetupResultOfException(const std::exception& e) {
    if (IsStopOrAbortRequested()) {
        ShowStatus(ids::IDS_ABORTED_BY_USER);
        AppLog().LogLine(3, "Aborted by user");
        return result::SEARCH_ABORTED;
    }
    // A transmit timeout is read as CTS being held off, meaning no cradle at the port.
    if (dynamic_cast<const XferException*>(&e) && GetErrorKind() == EXC_XMIT_TIMEOUT) {
        ShowStatus(ids::IDS_NO_DOCKWELL_AT_PORT);
        AppLog().LogLine(3, "Aborted due to CTS off");
        return result::DOCKWELL_NOT_AT_PORT;
    }
    LogException(3, e);
    return result::INTERNAL_ERROR;
}

BOOL CCradleLink::IsCradlePresent() {
    if (!m_pHandler || !m_pHandler->Handshake()) return true;
    DWORD status = 0;
    // If the status read fails, status stays 0, which counts as CTS off.
    GetModemStatus(status);
    if (status & MS_CTS_ON) {
        AppLog().LogLine(3, "A device is connected to this port (CTS is on)");
        return true;
    }
    AppLog().LogLine(3, "Nothing is connected to this port (CTS is off)");
    return false;
}

XferResult CCradleLink::CheckCtsChange(XferResult result) {
    if (!m_bCtsChanged) return result;
    AppLog().LogLine(3, "A CTS change was found. Does Dockwell need RTS/CTS?");
    // Without a set-up there is no cradle kind to fall back to.
    if (!m_pHandler || m_pHandler->IsLegacyFamily()) return result;

    const int remembered = m_pHandler->Kind();
    // The cast below holds because id 2 maps to HandlerClass::Legacy, so SelectHandler has made a
    // CLegacyCradle.
    SelectHandler(kCradleLegacySingle);
    auto& legacy = static_cast<CLegacyCradle&>(*m_pHandler);
    AppLog().LogLine(3, "Search for a Legacy Dockwell");
    int rate = Baud();
    if (legacy.SearchLegacy(rate)) {
        AppLog().LogNumber(3, "Found a Legacy Dockwell at ", rate);
        // A copy: opening the port replaces the stored name.
        const std::string port = PortName();
        // The set-up asks for the line's current rate, with the rate the search found as the start
        // rate.
        return legacy.Setup(port, Baud(), rate) == result::OK ? result::RECONFIGURED_TRY_AGAIN
                                                              : result::DOCKWELL_SETTINGS_WRONG;
    }
    AppLog().LogLine(3, "Did not find a Legacy Dockwell");
    SelectHandler(remembered);
    return result::DOCKWELL_SETTINGS_WRONG;
}

DWORD CCradleLink::OnCommEvent(DWORD events) {
    DWORD status = 0;
    if (events & EV_CTS) {
        m_bCtsChanged = true;
        if (GetModemStatus(status)) {
            m_bCtsOn = (status & MS_CTS_ON) != 0;
            const XferResult word = GetStatusWord() & ~kFailureBit;
            // A CTS notice is posted only while the status word is a cradle notice or failure and
            // CTS has just come on.
            if (word >= kCradleResultFirst && word <= kCradleResultLast && m_bCtsOn)
                PostToWindow(WM_XFER_CTS, MS_CTS_ON, 0);
        }
    }
    if (events & EV_DSR) {
        if (GetModemStatus(status)) {
            m_bDsrOn = (status & MS_DSR_ON) != 0;
            PostToWindow(WM_XFER_DSR, status & MS_DSR_ON, 0);
        }
        // Set even when the status read fails, so any DSR event counts as a change.
        m_bDsrChanged = true;
    }
    if (events & EV_RXCHAR) {
        PostToWindow(WM_XFER_RECEIVED, 0, 0);
        // Real time: the pause paces the window, whatever clock the line runs on.
        platform::Event::waitAny({&m_evClosing, &AbortEvent()},
                                 std::chrono::milliseconds(kReceiveNoticePauseMs));
    }
    return 0;
}

void CCradleLink::SendWithDelay(std::uint8_t byte, int ms) {
    if (!WriteByte(byte)) ThrowXferException(EXC_XMIT_TIMEOUT);
    AppLog().LogByte(6, "SendWithDelay", byte);
    FlushTransmit();
    Delay(ms);
}

void CCradleLink::Delay(int ms) {
    // Pause gives false when a stop or abort request cut it short.
    if (!Pause(ms)) ThrowXferException(EXC_ABORT);
}

}  // namespace sendra
