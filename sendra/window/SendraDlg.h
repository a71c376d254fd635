#pragma once
// CSendraDlg: sendra's main window. It owns the transfer worker from its opening to its
// destruction, starts jobs on it, shows what the worker reports, asks the overwrite
// question on the worker's behalf, takes dropped files and the command lines that a second
// start hands over, and decides when the program ends and with which exit code.
//
// The worker reaches the window only through post() (IMessageSink), which queues each
// message into the window's event loop; everything else runs on the window's thread.
//
// Exit codes: 0 the job asked for from outside succeeded, 1 a transfer failed, 2 the user
// aborted or closed the window, 3 the port or cradle set-up failed (with -e), 4 the
// continuous receive timed out; -1 while none was set.

#include <QDialog>
#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sendra/DragDrop.h"
#include "sendra/SendraApp.h"
#include "sendra/SendraSettings.h"
#include "sendra/SingleInstance.h"
#include "sendra/log/RepeatedLogEvent.h"
#include "sendra/ui/ToolTipDialog.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/PendingNotice.h"
#include "sendra/xfer/XferMessages.h"
#include "sendra/xfer/XferResults.h"

class QPushButton;
class QLabel;
class QGridLayout;
class QMenu;
class QTimer;

namespace sendra {

class CXferThread;
class CProgressStatusBar;
class CIndicatorLamp;
class CFlashingLabel;
class CTerminalProgress;

class CSendraDlg : public CToolTipDialog, public IMessageSink {
    Q_OBJECT
public:
    // Control and command ids; each control carries its id as its objectName.
    enum : int {
        IDC_PROGRESS = 1005,
        IDC_RX_LAMP = 1002,
        IDC_TX_LAMP = 1003,
        IDC_DOCK_LAMP = 1004,
        IDC_PORT_STATUS = 1019,
        IDC_CRADLE_STATUS = 1020,
        ID_SEND = 32772,
        ID_RECEIVE = 32773,
        ID_CONTINUOUS = 32774,
        ID_ABORT = 1016,
        ID_CONFIGURATION = 32775,
        ID_EXIT = 1031,
        ID_HELP = 57670,
        ID_TINY = 32780,
        IDM_ABOUTBOX = 16,
    };
    // The window's states.
    enum : int {
        STATE_IDLE = 0,
        STATE_TRANSMIT = 2,
        STATE_RECEIVE = 16,
        STATE_CONTINUOUS = 32,
        STATE_SETUP = 256,
        STATE_PORT_FAILED = 512,
    };
    // Result classes of the last job.
    enum : int {
        RESULT_OK = 0,
        RESULT_FAILED = 1,
        RESULT_ABORTED = 2,
        RESULT_SETUP_FAILED = 3,
        RESULT_CONTINUOUS_TIMEOUT = 4,
    };

    // How long a lamp's activity notices are held off after one was shown: half the
    // shortest blink, so that steady traffic keeps the lamp lit without a gap.
    static constexpr int kNoticeHoldOffMs = 50;
    // How long after a job's start Enter on the Abort button that took the focus is still
    // the press that started the job: longer than a double press or a key's repeat delay.
    static constexpr int kAbortEnterGraceMs = 700;

    explicit CSendraDlg(MainWindowStart& start, QWidget* parent = nullptr);
    // Saves the settings and shuts the worker down (no question while a job runs).
    ~CSendraDlg() override;

    // IMessageSink: any thread; queued into the window's event loop.
    using IMessageSink::post;
    void post(WindowMessage message) override;

    // Runs a command as a button, key or menu item does.
    void OnCommand(int id);

    int ExitCode() const { return m_nExitCode; }
    int State() const { return m_nState; }
    int LastResult() const { return m_nLastResult; }
    XferResult LastError() const { return m_nLastError; }
    bool IsTiny() const { return m_bTiny; }
    bool IsBusy() const { return m_nState != STATE_IDLE && m_nState != STATE_PORT_FAILED; }
    int PendingJob() const { return m_nPendingJob; }
    const WindowSettings& Values() const { return m_values; }
    CDragDrop& ReceivedList() { return m_received; }

    // A message box that nobody can answer is not shown: in a run without a display the
    // overwrite question takes its default answer (a backup copy) and says so on stderr.
    // The worker exists (and has the save dialog installed) before the host says there is no
    // display, so the question is taken back here; no job has started yet.
    void SetHeadless(bool headless);
    // Lets the engine ask for the target of an X-Modem receive with the save dialog; without
    // a display the engine keeps its own names.
    void InstallSaveNameQuestion();

    // Opens the configuration sheet and applies it on OK (F9, the Configuration button, the
    // context menu and the port label of a working port; the no-configuration lock is
    // checked by those callers).
    virtual void OnConfig();

    // Handles a forwarded command line (the copy-data message of a second start); the
    // answer is what the message answers. A window that is closing, or has been told to
    // end, refuses it with kCopyDataRefusedEnding: its files would be lost with it.
    int OnCopyData(std::uint32_t id, const std::vector<std::uint8_t>& record);

    // The system asked the program to end (SIGINT, SIGTERM, SIGHUP): the running job is
    // aborted and the window closes as on a user's close, past the no-exit lock and an
    // automation client's hold, so that the settings are saved.
    void EndOnSignal(int signal);

protected:
    bool event(QEvent* event) override;
    void OnAcceleratorCommand(int command) override { OnCommand(command); }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    // Opening.
    void buildControls();
    void applyTemplate();
    void loadSettings();
    bool checkTransferDirectory(const std::string& directory);
    void createWorker();
    void startCopyDataListener();
    void applyPlacement();
    void placeFrameOnceKnown(QPoint frameAt);

    // Messages of the worker.
    void onXferMessage(const WindowMessage& message);
    void onJobStarted(int job);
    void onJobFinished(int job, XferResult result);
    void onDocking(bool docked);
    void onCradleConnected();
    void onOverwriteQuestion(const std::string& fileName);
    void blinkLamp(CIndicatorLamp* lamp, qint64 count);
    // Blinks the lamp for the newest notice since the last look, and looks again after the
    // hold-off; without one the notice slot goes idle.
    void showNotice(PendingNotice& notice, QTimer* holdOff, CIndicatorLamp* lamp);

    // Commands.
    void onSend();
    void onReceive(int job, int busyState, const char* logText);
    void onAbort();
    void onExit();
    void onHelp();
    void onPortStatus();
    void onAbout();
    void onTiny();
    void requestJob(int job);
    bool transferInHand() const;
    void focusAbort();
    bool abortRunningJob(int followingJob);
    void setupPort();
    // The automation request (SendraDlgAutomation.cpp): a client asks for the next job of
    // this kind; it ends with that job's report, or when nothing is left that could run it.
    void markAutomationRequest(int job);
    void settleAutomationRequest();
    void endWindow(bool ownRequest);
    // From here on the window takes no more hand-overs.
    void markClosing();
    void noteFrame();
    void closeAfterJob(int exitCode);

    // Display.
    void refreshControls(bool force = false);
    void setPortText();
    void setPortFailed(unsigned stringId);
    void fitPortField();
    void setCradleText(int value);
    void showResultCode(XferResult result);
    void showPortFailure(XferResult result, bool statusOnly);
    // The code a closing window ends with when no other code was set.
    int closingCode() const;
    void resetStatusLine();
    void showMessage(const QString& text, unsigned style);
    void addDroppedPath(const std::string& path);
    void populateMenu(QMenu& menu, bool contextItems);
    QPushButton* button(int id) const;

    CSendraApp& m_app;
    CSendraCommandLineInfo& m_cmdInfo;
    CDragDrop& m_files;
    CDragDrop m_received;
    std::unique_ptr<CXferThread> m_pWorker;
    CopyDataListener m_copyData;
    WindowSettings m_values;

    std::string m_strCurrentDirectory;
    QString m_strCaption;
    QString m_strPortText;
    QString m_strCradleText;
    int m_nLampOffset = 0;
    bool m_bTiny = false;
    bool m_bHeadless = false;
    // Without a display: the progress on standard error.
    std::unique_ptr<CTerminalProgress> m_pTerminalProgress;
    bool m_bReceiveOnce = false;
    bool m_bReceiveContinuously = false;
    bool m_bNoCreateDir = false;
    bool m_bEndAfterJob = false;
    bool m_bLockNoConfig = false;
    bool m_bLockNoAbort = false;
    bool m_bLockNoExit = false;
    bool m_bExternalRequest = false;
    bool m_bExitWhenDone = false;
    int m_nExitCode = -1;
    int m_nLastResult = -1;
    // The code the last request from outside earned when it failed and the window stayed
    // open (no end switch): closing the window then ends with it, so that the caller learns
    // that the port or the cradle failed rather than that the user gave up. -1: none.
    int m_nRequestFailedCode = -1;
    int m_nState = STATE_IDLE;
    int m_nLastShownState = 0x8000;
    bool m_bSetup = false;
    bool m_bNoCradle = true;
    int m_nDockingState = 0;
    int m_nCurrentJob = 0;
    int m_nPendingJob = 0;
    // A job command that aborted the running job: requested once the aborted job has
    // reported, so that the abort's failure report does not swallow it.
    int m_nJobAfterAbort = 0;
    bool m_bIdle = false;
    bool m_bClosing = false;
    // The send dialog is open: an Enter meant for it may reach the window behind it.
    bool m_bChoosingFiles = false;
    // When focusAbort last gave Abort the focus: an Enter that follows within
    // kAbortEnterGraceMs belongs to the press that started the job (a double press, a key
    // repeat, the second Enter after the send dialog's), not to Abort.
    QElapsedTimer m_abortFocusedAt;
    // Shared with the hand-over listener's thread, which may outlive a queued call.
    std::shared_ptr<std::atomic<bool>> m_pEnding = std::make_shared<std::atomic<bool>>(false);
    XferResult m_nLastError = 21;

    // Controls.
    CProgressStatusBar* m_pProgress = nullptr;
    CIndicatorLamp* m_pRxLamp = nullptr;
    CIndicatorLamp* m_pTxLamp = nullptr;
    // Activity notices of the receive and transmit lamps, each with its hold-off timer.
    PendingNotice m_rxNotice;
    PendingNotice m_txNotice;
    QTimer* m_pRxHoldOff = nullptr;
    QTimer* m_pTxHoldOff = nullptr;
    CIndicatorLamp* m_pDockLamp = nullptr;
    // A peer can toggle DSR without end: a flood of docking changes is logged as one line
    // with a count, written by the timer once the flood is quiet.
    RepeatedLogEvent m_dockingLog{"Dockwell docked/undocked"};
    QTimer* m_pDockingLogFlush = nullptr;
    CFlashingLabel* m_pPortStatus = nullptr;
    QLabel* m_pCradleStatus = nullptr;
    QGridLayout* m_pGrid = nullptr;
    QPoint m_dragOffset;
    // The frame as last seen on screen: once the window is hidden the window manager has
    // taken its frame away, and what Qt then reports mixes frame and client positions.
    std::optional<QRect> m_shownFrame;
    QMargins m_frameMargins;
    bool m_bDragging = false;

    // What the automation object drives (SendraDlgAutomation.cpp). All on the window's thread.
public:
    // While an automation client holds the window, closing only hides it.
    void SetAutomationObject(QObject* proxy) { m_pAutoProxy = proxy; }
    bool HasAutomationObject() const { return m_pAutoProxy != nullptr; }
    // The last client went away from a server that a client started: the window closes.
    void ReleaseAutomationObject(bool closeWindow);
    void AutoTransmitFile(const std::string& path);
    void AutoSelectAndTransmitFile();
    void AutoConfigSheet();
    void AutoReceive(bool continuous);
    void AutoAbort();
    // Port, baud rate and cradle type (-1 and "" keep the current values); queues a set-up.
    // The client's form is busy until that set-up has reported.
    void AutoSetPort(const std::string& port, int baud, int cradleType);
    void ChangePortSettings(const std::string& port, int baud, int cradleType);
    // The check of the transfer directory; false when it was refused (the old one stays).
    bool ChangeTransferDirectory(const std::string& directory);
    std::string TransferDirectory() const { return m_values.transferDirectory; }
    bool WriteWarningBit(int bit) const { return (m_values.writeWarning & bit) != 0; }
    void SetWriteWarningBit(int bit, bool on);
    int Protocol() const { return m_values.protocol; }
    void ChangeProtocol(int protocol);
    void ChangeContinuousTimeout(int seconds);
    bool IsAutomationBusy() const;
    XferResult ErrorStatus() const;
    // Lock bits: 1 no configuration, 2 no abort, 4 no exit (for the user; a client that
    // set them still may).
    static constexpr int kLockNoConfig = 1;
    static constexpr int kLockNoAbort = 2;
    static constexpr int kLockNoExit = 4;
    static constexpr int kAllLockBits = kLockNoConfig | kLockNoAbort | kLockNoExit;
    int LockBits() const;
    void SetLockBits(int bits);
    QString ProgressText() const;
    int ProgressPercent() const;
    // Show command as the Windows numbers (0 hide, 1 normal, 2 minimised, 3 maximised,
    // 4 without activation, 5 show, ... 11 force minimised); negative: the absolute value
    // and on top.
    static constexpr int kMaxShowCommand = 11;
    void ShowWithCommand(int command);
    // Moves the window (x, y when not negative, keeping its size), then ShowWithCommand.
    void SetPosition(int x, int y, int command);
    bool IsTopmost() const;
    // The configuration sheet (SendraDlgConfig.cpp): the block it starts from, and applying
    // the block the user confirmed against it.
    ConfigValues FillConfig() const;
    void ApplyConfig(const ConfigValues& before, const ConfigValues& after,
                     const std::vector<std::string>& typedPorts = {});
    void ChangeStayOnTop(bool on);

private:
    QObject* m_pAutoProxy = nullptr;
    // A job a client asked for, until the worker's report of that very job: its kind and
    // which of the jobs of that kind handed to the worker it is (an earlier job's report,
    // such as the opening's port set-up arriving after a client's SetPort, does not end it).
    struct AutomationRequest {
        int job = 0;
        unsigned ticket = 0;
    };
    AutomationRequest m_automation;
    // Per job kind: how many were handed to the worker, and how many have reported.
    std::map<int, unsigned> m_jobsHanded;
    std::map<int, unsigned> m_jobsReported;
    // The port set-up of the opening has not reported yet; its result, and those of the
    // worker's bookkeeping, are not a job's result for the client.
    bool m_bOpeningSetup = true;
    // A pending job handed to the worker that has not reported as started yet.
    int m_nPostedJob = 0;
};

}  // namespace sendra
