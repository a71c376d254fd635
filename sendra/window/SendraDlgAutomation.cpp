// The main window's operations for the automation object. Each runs on the window's thread,
// as the buttons' handlers do.

#include <QPushButton>
#include <QWindow>

#include "sendra/PathRules.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/ui/ProgressStatusBar.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/worker/XferThread.h"

namespace sendra {
namespace {

constexpr XferResult kBusyStatus = 0xA0000001;

// Windows show commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
    SW_FORCEMINIMIZE = 11,
};
static_assert(SW_FORCEMINIMIZE == CSendraDlg::kMaxShowCommand);

}  // namespace

void CSendraDlg::ReleaseAutomationObject(bool closeWindow) {
    m_pAutoProxy = nullptr;
    // Nobody is in control of a server that a client started: it ends with its client.
    if (closeWindow && !m_bClosing) endWindow(true);
}

void CSendraDlg::markAutomationRequest(int job) {
    m_automation = {job, m_jobsHanded[job] + 1};
}

void CSendraDlg::settleAutomationRequest() {
    if (m_automation.job == 0) return;
    if (m_jobsReported[m_automation.job] >= m_automation.ticket) {
        m_automation = {};
        return;
    }
    // The job was never handed over and nothing is left that would hand it (a failed set-up
    // dropped it, another request took its place): no report will come for it.
    const bool outstanding =
        m_nPendingJob != 0 || m_nJobAfterAbort != 0 || m_nPostedJob != 0 || m_nCurrentJob != 0;
    if (m_jobsHanded[m_automation.job] < m_automation.ticket && !outstanding) m_automation = {};
}

void CSendraDlg::AutoTransmitFile(const std::string& path) {
    markAutomationRequest(kJobTransmit);
    LogLine(1, "OleTxFile");
    LogLine(1, "Selected File: " + path);
    m_files.Add(path);
    requestJob(kJobTransmit);
    settleAutomationRequest();
}

void CSendraDlg::AutoSelectAndTransmitFile() {
    showNormal();
    markAutomationRequest(kJobTransmit);
    OnCommand(ID_SEND);
    settleAutomationRequest();
}

void CSendraDlg::AutoConfigSheet() {
    const bool wasHidden = !isVisible();
    if (wasHidden) show();
    OnConfig();
    if (wasHidden) hide();
}

void CSendraDlg::AutoReceive(bool continuous) {
    OnCommand(continuous ? ID_CONTINUOUS : ID_RECEIVE);
}

void CSendraDlg::AutoAbort() {
    LogLine(1, "CSendraDlg::OnAbort");
    // The no-abort lock keeps the user from aborting (button, Esc); the client that set it
    // must still be able to end its own job.
    onAbort();
}

void CSendraDlg::AutoSetPort(const std::string& port, int baud, int cradleType) {
    ChangePortSettings(port, baud, cradleType);
    // The set-up that carries these settings is the last one handed over: the one just
    // queued, or the one still waiting last in the queue that they joined.
    m_automation = {kJobSetupPort, m_jobsHanded[kJobSetupPort]};
    settleAutomationRequest();
}

void CSendraDlg::ChangePortSettings(const std::string& port, int baud, int cradleType) {
    m_nState = STATE_SETUP;
    m_bSetup = true;
    refreshControls();
    LogLine(1, "Changing Comm");
    if (baud != -1) m_values.baudRate = baud;
    if (cradleType != -1) m_values.cradleType = cradleType;
    if (!port.empty()) m_values.portName = port;
    setPortText();
    setupPort();
}

bool CSendraDlg::ChangeTransferDirectory(const std::string& directory) {
    if (!checkTransferDirectory(directory)) {
        LogLine(1, "Failed to change xfer directory: " + directory);
        return false;
    }
    m_values.transferDirectory = WithTrailingSeparator(directory);
    LogLine(1, "Changing xfer directory: " + m_values.transferDirectory);
    if (m_pWorker) m_pWorker->SetupDirectory(m_values.transferDirectory);
    return true;
}

void CSendraDlg::SetWriteWarningBit(int bit, bool on) {
    m_values.writeWarning = on ? (m_values.writeWarning | bit) : (m_values.writeWarning & ~bit);
    LogLine(1, "Changing file warnings");
    if (m_pWorker) m_pWorker->SetOptions(static_cast<std::uint32_t>(m_values.writeWarning));
}

void CSendraDlg::ChangeProtocol(int protocol) {
    LogNumber(1, "Changing protocol: ", protocol);
    m_values.protocol = protocol;
    if (m_pWorker) m_pWorker->SetProtocol(protocol);
}

void CSendraDlg::ChangeContinuousTimeout(int seconds) {
    m_values.continuousTimeout = seconds;
    if (m_pWorker) m_pWorker->SetContinuousTimeout(seconds);
}

bool CSendraDlg::IsAutomationBusy() const {
    return m_automation.job != 0 || !m_bIdle || m_nPendingJob != 0 || m_nJobAfterAbort != 0 ||
           m_nPostedJob != 0 || m_nCurrentJob != 0;
}

XferResult CSendraDlg::ErrorStatus() const {
    return IsAutomationBusy() ? kBusyStatus : m_nLastError;
}

int CSendraDlg::LockBits() const {
    return (m_bLockNoConfig ? kLockNoConfig : 0) | (m_bLockNoAbort ? kLockNoAbort : 0) |
           (m_bLockNoExit ? kLockNoExit : 0);
}

void CSendraDlg::SetLockBits(int bits) {
    m_bLockNoConfig = (bits & kLockNoConfig) != 0;
    m_bLockNoAbort = (bits & kLockNoAbort) != 0;
    m_bLockNoExit = (bits & kLockNoExit) != 0;
    // A lifted lock shows the Configuration button again; refreshing only enables it.
    button(ID_CONFIGURATION)->setVisible(!m_bLockNoConfig);
    refreshControls(true);
}

QString CSendraDlg::ProgressText() const {
    return m_pProgress->GetWindowText();
}

int CSendraDlg::ProgressPercent() const {
    const qint64 upper = m_pProgress->GetUpper();
    // A position near 2^63 would overflow times 100; byte counts of files never come near.
    return upper <= 0 ? 0 : static_cast<int>(m_pProgress->GetPos() * 100 / upper);
}

bool CSendraDlg::IsTopmost() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CSendraDlg::ShowWithCommand(int command) {
    const bool topmost = command < 0;
    if (topmost) command = -command;
    if (topmost != IsTopmost()) {
        // Changing a window flag hides the window; the show command below decides again.
        m_values.topmostThisRun = topmost;
        setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    }
    setAttribute(Qt::WA_ShowWithoutActivating, command == SW_SHOWNOACTIVATE ||
                                                   command == SW_SHOWNA ||
                                                   command == SW_SHOWMINNOACTIVE);
    switch (command) {
        case SW_HIDE:
            hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            showNormal();
            break;
        default:
            show();
            break;
    }
    if (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
        command == SW_RESTORE) {
        raise();
        activateWindow();
    }
}

void CSendraDlg::SetPosition(int x, int y, int command) {
    QPoint at = frameGeometry().topLeft();
    if (x >= 0) at.setX(x);
    if (y >= 0) at.setY(y);
    move(at);
    ShowWithCommand(command);
}

}  // namespace sendra
