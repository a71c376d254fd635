#pragma once
// The cradle layer of the engine object: sets up the port for the configured cradle kind
// through that kind's handler, watches CTS and DSR on the line-event thread, and after a
// failed transmission finds out whether the cradle is in fact a Legacy Dockwell that needs
// handshake.
//
// Threads: SetupPort, ResetStop, CheckCtsChange, IsCradlePresent, SelectHandler and the
// pacing calls run on the transfer thread. OnCommEvent runs on the port's line-event
// thread; it only writes the four line flags (atomics) and posts to the window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "sendra/cradle/CradleHandler.h"
#include "sendra/xfer/XferBase.h"

namespace sendra {

class CCradleLink : public CXferBase {
public:
    // After a receive notice the line-event thread waits this long, so that the window gets
    // at most about nine of them a second.
    static constexpr int kReceiveNoticePauseMs = 110;

    CCradleLink(IMessageSink* window, CXferProgress* progress);
    // Stops the line events before the handler and the flags go.
    ~CCradleLink() override;

    // Opens and configures the port for the cradle kind: 0 when the port is ready, else a
    // cradle result (0xA00001xx, 0xE00001xx), 0xE0000009, 0xE0000001, or the system error
    // of a failed open. A stop or abort request gives 0xE000010B; a byte that could not be
    // written (CTS flow control holding the line) gives 0xE0000104. The result is kept as
    // the status word. Posts status texts on the way; shows no message box.
    XferResult SetupPort(const std::string& name, int baud, int cradleId);

    // Start of a job: clears the stop request and its event and the CTS- and DSR-changed
    // flags. TRUE.
    BOOL ResetStop();

    // After a transmission that timed out (result): when CTS changed since the job started
    // and the handler is not of the Legacy family, looks for a Legacy Dockwell and, when
    // one answers, sets the port up for it: 0xA0000102 (reconfigured, the Legacy handler
    // stays), 0xE0000108 (none found, or its set-up failed); otherwise result unchanged.
    // Transfer exceptions of the search (stop, abort) pass through.
    XferResult CheckCtsChange(XferResult result);

    // TRUE when the handler needs no handshake; else whether CTS is on.
    BOOL IsCradlePresent();

    // EV_CTS, EV_DSR and EV_RXCHAR: line flags and the window's notices. Returns 0.
    DWORD OnCommEvent(DWORD events) override;

    // Keeps the handler when it was made for cradleId; else makes the one for cradleId,
    // which opens the port again at its first Setup.
    void SelectHandler(int cradleId);
    CCradleHandler* Handler() const { return m_pHandler.get(); }

    // One byte of a cradle dialogue, then ms of silence. A byte that cannot be written
    // raises EXC_XMIT_TIMEOUT; a stop or abort request during the pause raises EXC_ABORT.
    void SendWithDelay(std::uint8_t byte, int ms);
    // A pacing pause on the port's clock; a stop or abort request raises EXC_ABORT.
    void Delay(int ms);

    bool CtsChanged() const { return m_bCtsChanged; }
    bool DsrChanged() const { return m_bDsrChanged; }
    // The sender and receiver clear it once they have shown the undock hint for it.
    void ClearDsrChanged() { m_bDsrChanged = false; }
    bool CtsOn() const { return m_bCtsOn; }
    bool DsrOn() const { return m_bDsrOn; }

private:
    XferResult SetupResultOfException(const std::exception& e);

    std::unique_ptr<CCradleHandler> m_pHandler;
    std::atomic<bool> m_bCtsChanged{false};
    std::atomic<bool> m_bDsrChanged{false};
    std::atomic<bool> m_bCtsOn{false};
    std::atomic<bool> m_bDsrOn{false};
    // Set when the object goes, so that the line-event thread leaves its pause at once.
    platform::Event m_evClosing;
};

}  // namespace sendra
