/*
 * Runs the program's main window: it builds buttons, lamps and status fields in a normal or a tiny
 * layout, starts the transfer worker and drives it by job numbers. The worker reports through
 * post(), which queues an XferEvent that onXferMessage turns into lamp blinks, status text and
 * changes of m_nState. Jobs are never handed over directly. requestJob stores a pending job and
 * posts a no-op, and the worker's idle report for it lets onJobFinished post the real job once the
 * port set-up is over. Command lines forwarded by a second start arrive on a listener and are run
 * on the window's thread by OnCopyData. Every way of closing passes markClosing, and the
 * destructor saves the placement.
 */
#include "sendra/window/SendraDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <tuple>

#include "sendra/CopyDataHandler.h"
#include "sendra/ForwardedCommandLine.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/MessageFormat.h"
#include "sendra/PathRules.h"
#include "sendra/VersionInfo.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/BaudRates.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/IndicatorLamp.h"
#include "sendra/ui/ProgressStatusBar.h"
#include "sendra/window/TerminalProgress.h"
#include "sendra/ui/TableText.h"
#include "sendra/window/AboutDlg.h"
#include "sendra/window/DroppedPath.h"
#include "sendra/window/OverwriteDlg.h"
#include "sendra/window/ProgramHelp.h"
#include "sendra/window/SendraIcon.h"
#include "sendra/window/XferEvent.h"
#include "sendra/worker/ThreadException.h"
#include "sendra/worker/XferThread.h"

namespace sendra {
namespace {

// Lamp offset for the tiny template, passed to every CIndicatorLamp::Set; the normal template uses
// 0.
constexpr int kTinyLampOffset = 128;
// Values for setCradleText: the first two switch m_bNoCradle, the other three are stored as the
// docking state.
constexpr int kCradleFound = 8;
constexpr int kCradleMissing = 4;
constexpr int kDocked = 1;
constexpr int kUndocked = 2;
constexpr int kDockingUnknown = 0;
// Baud rate shown once a set-up reports FIXED_CONFIGURATION.
constexpr int kFixedCradleBaud = 9600;
constexpr int kContextMenuInset = 5;
// How often a waiting hand-over looks whether the window has begun to close.
constexpr auto kEndingPoll = std::chrono::milliseconds(20);
// OR'd into the overwrite answer when the user keeps a backup copy.
constexpr std::uint32_t kOptionBackupOnce = 0x4000;
// How long a window waits for the window manager's frame: at most 3 s, in steps of 25 ms.
constexpr int kFrameWaitStepMs = 25;
// 120 steps of 25 ms give the 3000 ms limit.
constexpr int kFrameWaitSteps = 120;
// The frame counts as placed once it has stayed where it belongs for 300 ms.
constexpr int kFrameSettledSteps = 12;
// Set-up result that marks the port as unavailable rather than invalid.
constexpr XferResult kPortNotFound = 2;
constexpr const char* kNormalCaption = "Veltrix File Transfer";

// Inclusive at both ends.
bool inRange(XferResult r, XferResult low, XferResult high) {
    return r >= low && r <= high;
}

// Captions of both templates: normal (102) and tiny (114).
struct ButtonRow {
    int id;
    const char* normal;
    const char* tiny;
};
// Both buildControls and applyTemplate walk this table; each button's object name is its id, which
// is how button(id) finds it again.
constexpr ButtonRow kButtons[] = {
    {CSendraDlg::ID_RECEIVE, "&Receive File", "&Receive"},
    {CSendraDlg::ID_SEND, "&Send File", "&Send"},
    {CSendraDlg::ID_CONTINUOUS, "&Continuous Receive", "&C. RX"},
    {CSendraDlg::ID_ABORT, "&Abort", "&Abort"},
    {CSendraDlg::ID_CONFIGURATION, "C&onfiguration", "C&onfig"},
    {CSendraDlg::ID_EXIT, "E&xit", "E&xit"},
    {CSendraDlg::ID_HELP, "&Help", "&Help"},
};

}  // namespace

// The order matters. The controls exist before loadSettings moves the window, the settings are
// loaded before applyTemplate reads topmostThisRun, and the worker is created last because it is
// configured from m_values.
CSendraDlg::CSendraDlg(MainWindowStart& start, QWidget* parent)
    : CToolTipDialog(start.tiny ? MainWindowStart::IDD_SENDRA_TINY : MainWindowStart::IDD_SENDRA_DIALOG,
                     parent),
      m_app(start.app),
      m_cmdInfo(start.commandLine),
      m_files(start.commandLine.files),
      m_strCurrentDirectory(start.commandLine.currentDirectory),
      m_nLampOffset(start.tiny ? kTinyLampOffset : 0),
      m_bTiny(start.tiny),
      m_bReceiveOnce(start.commandLine.receiveOnce),
      m_bReceiveContinuously(start.commandLine.receiveContinuously),
      m_bNoCreateDir(start.commandLine.doNotCreateTransferDirectory),
      m_bEndAfterJob(start.commandLine.endAfterJob),
      m_bLockNoConfig(start.commandLine.lockNoConfiguration != 0),
      m_bLockNoAbort(start.commandLine.lockNoAbort != 0),
      m_bLockNoExit(start.commandLine.lockNoExit != 0) {
    // Provisional name; applyTemplate sets the id of the template actually used.
    setObjectName(QString::number(MainWindowStart::IDD_SENDRA_DIALOG));
    setWindowIcon(SendraIcon());
    SetFileDialogHistory(&m_app.History());
    buildControls();

    loadSettings();
    m_pRxLamp->Set(CIndicatorLamp::Receive, CIndicatorLamp::Dark, m_nLampOffset);
    m_pTxLamp->Set(CIndicatorLamp::Transmit, CIndicatorLamp::Dark, m_nLampOffset);
    m_pDockLamp->Set(CIndicatorLamp::Docking, CIndicatorLamp::Dark, m_nLampOffset);
    m_pPortStatus->SetTextColor(palette().color(QPalette::ButtonText));
    applyTemplate();

    createWorker();
    m_strCaption = QString::fromUtf8(kNormalCaption) + QLatin1Char(' ') +
                   QString::fromUtf8(kProductVersion.data(), static_cast<int>(kProductVersion.size()));
    setWindowTitle(m_strCaption);
    setPortText();

    // Only one command-line job is taken: files win over continuous receive, which wins over a
    // single receive.
    if (!m_files.IsEmpty()) {
        m_bExternalRequest = true;
        m_nPendingJob = kJobTransmit;
    } else if (m_bReceiveContinuously) {
        m_bExternalRequest = true;
        m_nPendingJob = kJobReceiveContinuous;
    } else if (m_bReceiveOnce) {
        m_bExternalRequest = true;
        m_nPendingJob = kJobReceiveOnce;
    } else {
        setAcceptDrops(true);
    }
    m_pProgress->setFocus();
    // The no-op's idle report reaches onJobFinished, which hands on the pending job only once the
    // set-up queued in createWorker has finished.
    if (m_pWorker) m_pWorker->PostCommand(kJobNop);
    startCopyDataListener();
}

// markClosing comes first, so the listener answers every later hand-over as closing, and the
// listener stops before the worker goes.
CSendraDlg::~CSendraDlg() {
    markClosing();
    m_copyData.Stop();
    WindowPlacement placement;
    // move() places the frame, so the frame's position is what comes back at the next start.
    QRect normal = isMaximized() || isMinimized() ? normalGeometry().marginsAdded(m_frameMargins)
                                                  : m_shownFrame.value_or(frameGeometry());
    if (normal.isEmpty()) normal = m_shownFrame.value_or(frameGeometry());
    // 2 is minimized, 3 maximized and 1 normal; applyPlacement reads 2, 6 and 7 as minimized and 0
    // as hidden.
    placement.showState = isMinimized() ? 2 : (isMaximized() ? 3 : 1);
    // Right and bottom are exclusive: a frame at (100,50) of 300x200 has right() 399, so 400 and
    // 250 are stored.
    placement.normalPosition = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-1, -1};
    SaveWindowSettings(m_app.Settings(), m_app.History(), m_values, m_strCurrentDirectory,
                       placement, isMaximized());
    if (m_pWorker) {
        try {
            m_pWorker->ShutDownWorker();
        } catch (const CThreadException& e) {
            // An exception with an empty message is not shown.
            if (!e.GetErrorMessage().empty()) e.ReportError();
        }
        m_pWorker.reset();
    }
}

// ---------------------------------------------------------------------------------------
// Opening

void CSendraDlg::buildControls() {
    m_pProgress = new CProgressStatusBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    // The window opens with the focus here, so that no button hears the first Enter; but it
    // shows no focus, so Tab passes it by rather than stopping where nothing is seen.
    m_pProgress->setFocusPolicy(Qt::NoFocus);
    m_pRxLamp = new CIndicatorLamp(this);
    m_pRxLamp->setObjectName(QString::number(IDC_RX_LAMP));
    m_pTxLamp = new CIndicatorLamp(this);
    m_pTxLamp->setObjectName(QString::number(IDC_TX_LAMP));
    // Named copies rather than structured bindings: clang 14 cannot capture the latter.
    for (const auto& row : {std::tuple{&m_pRxHoldOff, &m_rxNotice, m_pRxLamp},
                            std::tuple{&m_pTxHoldOff, &m_txNotice, m_pTxLamp}}) {
        QTimer** const timer = std::get<0>(row);
        PendingNotice* const notice = std::get<1>(row);
        CIndicatorLamp* const lamp = std::get<2>(row);
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
        (*timer)->setInterval(kNoticeHoldOffMs);
        connect(*timer, &QTimer::timeout, this,
                [this, notice, timer, lamp] { showNotice(*notice, *timer, lamp); });
    }
    m_pDockLamp = new CIndicatorLamp(this);
    m_pDockLamp->setObjectName(QString::number(IDC_DOCK_LAMP));
    m_pDockingLogFlush = new QTimer(this);
    m_pDockingLogFlush->setSingleShot(true);
    // Flush returns when it is due again, if anything is left; the timer is restarted, rounded up
    // to whole milliseconds, until Flush returns nothing.
    connect(m_pDockingLogFlush, &QTimer::timeout, this, [this] {
        if (const auto due = m_dockingLog.Flush())
            m_pDockingLogFlush->start(std::chrono::ceil<std::chrono::milliseconds>(*due));
    });
    m_pPortStatus = new CFlashingLabel(this);
    m_pPortStatus->setObjectName(QString::number(IDC_PORT_STATUS));
    m_pPortStatus->setCursor(Qt::PointingHandCursor);
    m_pPortStatus->SetAlignment(Qt::AlignCenter);
    connect(m_pPortStatus, &CFlashingLabel::clicked, this, [this] { OnCommand(IDC_PORT_STATUS); });
    m_pCradleStatus = new QLabel(this);
    m_pCradleStatus->setObjectName(QString::number(IDC_CRADLE_STATUS));
    m_pCradleStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pCradleStatus->setAlignment(Qt::AlignCenter);
    m_pCradleStatus->setMargin(2);
    // Wide enough for the longest cradle text plus 12 pixels, so the field does not change width
    // between states.
    m_pCradleStatus->setMinimumWidth(m_pCradleStatus->fontMetrics().horizontalAdvance(
                                         QStringLiteral("No Dockwell")) + 12);

    for (const ButtonRow& row : kButtons) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::number(row.id));
        // No button is a default: Enter reaches keyPressEvent, which decides what it may do.
        b->setAutoDefault(false);
        b->setDefault(false);
        const int id = row.id;
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    }
    // The same keys in both sizes; Esc reaches Abort before it would close the dialog.
    const AcceleratorTable keys{{QKeySequence(Qt::Key_Escape), ID_ABORT},
                                {QKeySequence(Qt::Key_F1), ID_HELP},
                                {QKeySequence(Qt::Key_F2), ID_RECEIVE},
                                {QKeySequence(Qt::Key_F3), ID_CONTINUOUS},
                                {QKeySequence(Qt::Key_F4), ID_SEND},
                                {QKeySequence(Qt::Key_F9), ID_CONFIGURATION}};
    // Registered for both template ids, so the keys keep working after a switch to or from the
    // tiny window.
    RegisterAccelerators(MainWindowStart::IDD_SENDRA_DIALOG, keys);
    RegisterAccelerators(MainWindowStart::IDD_SENDRA_TINY, keys);
    // Left empty here; applyTemplate fills it and refills it on every switch.
    m_pGrid = new QGridLayout(this);
}

// Also called by onTiny. It rebuilds the whole layout for the current m_bTiny and reapplies the
// window flags.
void CSendraDlg::applyTemplate() {
    const int templateId =
        m_bTiny ? MainWindowStart::IDD_SENDRA_TINY : MainWindowStart::IDD_SENDRA_DIALOG;
    setObjectName(QString::number(templateId));
    if (TemplateId() != templateId) SetTemplateId(templateId);
    m_nLampOffset = m_bTiny ? kTinyLampOffset : 0;
    // Each lamp keeps its state and only takes the new offset.
    for (CIndicatorLamp* lamp : {m_pRxLamp, m_pTxLamp, m_pDockLamp}) {
        lamp->Set(lamp == m_pRxLamp   ? CIndicatorLamp::Receive
                  : lamp == m_pTxLamp ? CIndicatorLamp::Transmit
                                      : CIndicatorLamp::Docking,
                  lamp->State(), m_nLampOffset);
    }
    QFont f = QApplication::font(this);
    // For example, a 10 pt font becomes 8.5 pt in the tiny window.
    if (m_bTiny) f.setPointSizeF(f.pointSizeF() * 0.85);
    for (const ButtonRow& row : kButtons) {
        QPushButton* b = button(row.id);
        b->setText(QString::fromUtf8(m_bTiny ? row.tiny : row.normal));
        b->setFont(f);
    }
    m_pPortStatus->SetFont(f);
    m_pCradleStatus->setFont(f);
    m_pProgress->setFont(f);

    while (m_pGrid->count() > 0) delete m_pGrid->takeAt(0);
    auto* lamps = new QHBoxLayout;
    lamps->setSpacing(m_bTiny ? 2 : 4);
    lamps->addWidget(m_pRxLamp);
    lamps->addWidget(m_pTxLamp);
    lamps->addWidget(m_pDockLamp);
    // Reset first, because the tiny layout uses only column 0 and would otherwise keep the normal
    // template's stretches.
    for (int i = 0; i < 12; ++i) m_pGrid->setColumnStretch(i, 0);
    if (m_bTiny) {
        m_pGrid->setContentsMargins(4, 4, 4, 4);
        m_pGrid->setSpacing(3);
        auto* top = new QHBoxLayout;
        top->setSpacing(3);
        top->addLayout(lamps);
        top->addWidget(m_pProgress, 1);
        top->addWidget(m_pPortStatus);
        top->addWidget(m_pCradleStatus);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(3);
        for (int id : {ID_SEND, ID_RECEIVE, ID_CONTINUOUS, ID_ABORT, ID_CONFIGURATION, ID_HELP,
                       ID_EXIT}) {
            buttons->addWidget(button(id), 1);
        }
        m_pGrid->addLayout(top, 0, 0);
        m_pGrid->addLayout(buttons, 1, 0);
    } else {
        m_pGrid->setContentsMargins(10, 10, 10, 10);
        m_pGrid->setSpacing(6);
        // Twelve columns: the three job buttons span 4 each and the four lower buttons 3 each.
        m_pGrid->addWidget(m_pProgress, 0, 0, 1, 12);
        m_pGrid->addLayout(lamps, 1, 0, 1, 3);
        m_pGrid->addWidget(m_pPortStatus, 1, 3, 1, 5);
        m_pGrid->addWidget(m_pCradleStatus, 1, 8, 1, 4);
        m_pGrid->addWidget(button(ID_SEND), 2, 0, 1, 4);
        m_pGrid->addWidget(button(ID_RECEIVE), 2, 4, 1, 4);
        m_pGrid->addWidget(button(ID_CONTINUOUS), 2, 8, 1, 4);
        m_pGrid->addWidget(button(ID_ABORT), 3, 0, 1, 3);
        m_pGrid->addWidget(button(ID_CONFIGURATION), 3, 3, 1, 3);
        m_pGrid->addWidget(button(ID_HELP), 3, 6, 1, 3);
        m_pGrid->addWidget(button(ID_EXIT), 3, 9, 1, 3);
        for (int i = 0; i < 12; ++i) m_pGrid->setColumnStretch(i, 1);
    }
    // The window's size follows the layout's size hint, so it cannot be resized by hand.
    m_pGrid->setSizeConstraint(QLayout::SetFixedSize);
    // Changing window flags hides a visible window, so it is shown again afterwards.
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, m_bTiny);
    setWindowFlag(Qt::WindowStaysOnTopHint, m_values.topmostThisRun);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (visible) show();
}

// Looks only among direct children, by the id as object name; returns null for an id without a
// button.
QPushButton* CSendraDlg::button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CSendraDlg::loadSettings() {
    m_values = LoadWindowSettings(
        m_app.Settings(), m_app.History(), m_cmdInfo,
        DefaultTransferDirectory(m_app.ProgramDirectory(), m_app.ApplicationName()));
    // A failed check only shows a message; the directory stays in m_values.
    checkTransferDirectory(m_values.transferDirectory);
    applyPlacement();
}

// Returns true only for DIR_OK. Otherwise it logs and shows a message: an unknown code gets
// IDS_PATH_INVALID with a stop icon, and a read-only directory only an information icon.
bool CSendraDlg::checkTransferDirectory(const std::string& directory) {
    LogLine(2, "New directory: " + directory);
    // With the no-create option the directory is only checked, never made.
    const int check = m_bNoCreateDir ? CheckDirectory(directory) : CheckOrCreateDirectory(directory);
    if (check == DIR_OK) return true;
    unsigned id = ids::IDS_PATH_INVALID;
    unsigned style = MB_ICONSTOP;
    const char* tag = "FAILED: ";
    switch (check) {
        case DIR_IS_FILE:
            id = ids::IDS_PATH_IS_FILE;
            tag = "DIR_IS_FILE: ";
            break;
        case DIR_IS_DEVICE:
            id = ids::IDS_PATH_IS_DEVICE;
            tag = "DIR_IS_DEVICE: ";
            break;
        case DIR_READONLY:
            id = ids::IDS_PATH_READONLY;
            style = MB_ICONINFORMATION;
            tag = "DIR_READONLY: ";
            break;
        default:
            break;
    }
    const std::string text = FormatString(LoadString(id), {directory});
    LogLine(2, tag + text);
    ShowMessageBox(text, style);
    return false;
}

// A position is only applied when both coordinates are non-negative, so the -1 placeholders never
// move the window.
void CSendraDlg::applyPlacement() {
    if (!m_values.placement) return;
    const WindowPlacement& p = *m_values.placement;
    if (p.normalPosition.left >= 0 && p.normalPosition.top >= 0) {
        const QPoint frameAt(p.normalPosition.left, p.normalPosition.top);
        move(frameAt);
        placeFrameOnceKnown(frameAt);
    }
    switch (p.showState) {
        case 0:  // hidden: the window runs without being seen
            // Queued rather than hidden at once while the window is still being built.
            QTimer::singleShot(0, this, [this] { hide(); });
            break;
        case 2:
        case 6:
        case 7:
            setWindowState(windowState() | Qt::WindowMinimized);
            break;
        default:
            break;
    }
}

// Starts a 25 ms timer per call; the timer deletes itself when it ends.
void CSendraDlg::placeFrameOnceKnown(QPoint frameAt) {
    // Qt places the window itself there until the window manager has put its frame round
    // it, a moment after it is shown: the window would sit one title bar higher at every
    // start. Once the frame is known, the frame goes to the place asked for, until it has
    // stayed there a while (the window manager's own answers come later than Qt's figures).
    auto* wait = new QTimer(this);
    wait->setInterval(kFrameWaitStepMs);
    connect(wait, &QTimer::timeout, this, [this, wait, frameAt, steps = 0, settled = 0]() mutable {
        // The frame counts as known once frameGeometry differs from geometry; minimized or
        // maximized windows are left alone.
        if (isVisible() && frameGeometry() != geometry() && !isMinimized() && !isMaximized()) {
            if (frameGeometry().topLeft() != frameAt) {
                move(frameAt);
                settled = 0;
            } else {
                ++settled;
            }
        }
        // Ends after 12 ticks in a row at the right place (300 ms) or after 120 ticks in all (3
        // s); each move resets the settled count.
        if (settled >= kFrameSettledSteps || ++steps >= kFrameWaitSteps) wait->deleteLater();
    });
    wait->start();
}

// If the worker cannot start, m_pWorker stays null and the window keeps running in STATE_SETUP;
// requestJob then refuses every job with a message.
void CSendraDlg::createWorker() {
    try {
        m_pWorker = std::make_unique<CXferThread>(this, m_files, m_received);
        InstallSaveNameQuestion();
        m_pWorker->Start();
    } catch (const CThreadException& e) {
        e.ReportError();
        m_pWorker.reset();
    }
    m_nState = STATE_SETUP;
    m_bSetup = true;
    refreshControls();
    if (!m_pWorker) return;
    // An empty program means auto-exec is off.
    m_pWorker->SetupAutoExec(m_values.noAutoExec ? std::string() : m_values.autoExecProgram);
    m_pWorker->SetOptions(static_cast<std::uint32_t>(m_values.writeWarning));
    m_pWorker->SetupDirectory(m_values.transferDirectory);
    setupPort();
    m_pWorker->SetProtocol(m_values.protocol);
    m_pWorker->SetContinuousTimeout(m_values.continuousTimeout);
    m_pWorker->SetSingleReceiveTimeout(m_values.singleReceiveTimeout);
}

void CSendraDlg::setupPort() {
    if (!m_pWorker) return;
    try {
        if (m_pWorker->SetPort(m_values.portName, m_values.baudRate, m_values.cradleType)) {
            // Counted only when SetPort returns true.
            ++m_jobsHanded[kJobSetupPort];
        }
    } catch (const CThreadException& e) {
        e.ReportError();
    }
}

// Only the instance that holds the lock and has a socket path listens.
void CSendraDlg::startCopyDataListener() {
    if (!m_app.HasInstance()) return;
    SingleInstance& instance = m_app.Instance();
    if (!instance.HoldsLock() || instance.SocketPath().empty()) return;
    QPointer<CSendraDlg> self(this);
    // The callback runs away from the window's thread: it captures the shared ending flag and a
    // copy of the context, not the window's members.
    m_copyData.Start(instance.SocketPath(), [self, ending = m_pEnding,
                                             context = m_cmdInfo.GetContext()](
                                                std::uint32_t id, std::vector<std::uint8_t> record) {
        // A closing window's event loop may never run the call again: answer at once.
        if (ending->load()) return EndingWindowAnswer(id, record, context);
        // The promise is shared because both the queued call and the waiting loop hold it.
        auto answer = std::make_shared<std::promise<int>>();
        std::future<int> result = answer->get_future();
        // The window is already gone: the answer is 0.
        if (!self) return std::int32_t{0};
        QMetaObject::invokeMethod(
            self.data(),
            [self, answer, id, record] {
                // If the window is gone when the call runs, the answer is kCopyDataRefusedEnding.
                answer->set_value(self ? self->OnCopyData(id, record) : kCopyDataRefusedEnding);
            },
            Qt::QueuedConnection);
        // The loop looks every 20 ms whether the window has begun to close, and gives up with 0 at
        // the deadline.
        const auto deadline = std::chrono::steady_clock::now() + kHandOverTimeout;
        while (result.wait_for(kEndingPoll) != std::future_status::ready) {
            if (ending->load()) return EndingWindowAnswer(id, record, context);
            if (std::chrono::steady_clock::now() >= deadline) return std::int32_t{0};
        }
        return static_cast<std::int32_t>(result.get());
    });
}

// ---------------------------------------------------------------------------------------
// Messages of the worker

void CSendraDlg::post(WindowMessage message) {
    // Counts go through the notice first; an event is posted only when Offer returns true,
    // otherwise the count is left for showNotice to take when the queued event or the hold-off
    // timer runs.
    if (message.message == WM_XFER_RECEIVED && !m_rxNotice.Offer(message.wParam)) return;
    if (message.message == WM_XFER_SENT && !m_txNotice.Offer(message.wParam)) return;
    QCoreApplication::postEvent(this, new XferEvent(std::move(message)));
}

bool CSendraDlg::event(QEvent* e) {
    // Only XferEvents are handled here; every other event goes to QDialog.
    if (e->type() == XferEvent::TypeId()) {
        onXferMessage(static_cast<XferEvent*>(e)->Message());
        return true;
    }
    return QDialog::event(e);
}

void CSendraDlg::onXferMessage(const WindowMessage& m) {
    switch (m.message) {
        case WM_XFER_PROGRESS:
            if (m_pTerminalProgress) m_pTerminalProgress->OnProgress(m.wParam, m.lParam, m.text);
            // These two kinds carry text; every other progress kind is passed to the bar as a
            // command with its number.
            if (m.wParam == kProgressText || m.wParam == kProgressSetText) {
                m_pProgress->SetWindowText(QString::fromStdString(m.text));
            } else {
                m_pProgress->Command(static_cast<int>(m.wParam), m.lParam);
            }
            break;
        case WM_XFER_RECEIVED:
            showNotice(m_rxNotice, m_pRxHoldOff, m_pRxLamp);
            break;
        case WM_XFER_SENT:
            showNotice(m_txNotice, m_pTxHoldOff, m_pTxLamp);
            break;
        case WM_XFER_DSR:
            onDocking(m.wParam != 0);
            break;
        case WM_XFER_CTS:
            onCradleConnected();
            break;
        case WM_XFER_IDLE:
            // Counts reports per job before handling them, so the counts already include this one
            // when settleAutomationRequest runs.
            ++m_jobsReported[static_cast<int>(m.wParam)];
            onJobFinished(static_cast<int>(m.wParam), static_cast<XferResult>(m.lParam));
            settleAutomationRequest();
            break;
        case WM_XFER_BUSY:
            onJobStarted(static_cast<int>(m.wParam));
            break;
        case WM_XFER_CTS_HANDSHAKE:
            showResultCode(static_cast<XferResult>(m.lParam));
            break;
        case WM_XFER_OVERWRITE:
            onOverwriteQuestion(m.text);
            break;
        default:
            break;
    }
}

void CSendraDlg::blinkLamp(CIndicatorLamp* lamp, qint64 count) {
    // How long the lamp blinks depends on the count and the configured baud rate.
    lamp->Blink(CIndicatorLamp::BlinkTime(static_cast<long>(count), m_values.baudRate));
}

// A lamp must not go dark between two looks at its notices while traffic goes on.
static_assert(CSendraDlg::kNoticeHoldOffMs < CIndicatorLamp::kMinBlinkMs);

// When nothing is waiting, the hold-off timer is not restarted, and the chain of timer runs ends.
void CSendraDlg::showNotice(PendingNotice& notice, QTimer* holdOff, CIndicatorLamp* lamp) {
    const std::optional<std::uintptr_t> count = notice.Take();
    if (!count) return;
    blinkLamp(lamp, static_cast<qint64>(*count));
    holdOff->start();
}

void CSendraDlg::onDocking(bool docked) {
    m_pDockLamp->Set(CIndicatorLamp::Docking, docked ? CIndicatorLamp::Lit : CIndicatorLamp::Dark,
                     m_nLampOffset);
    setCradleText(docked ? kDocked : kUndocked);
    m_dockingLog.Occurred(1, docked ? "Dockwell docked" : "Dockwell undocked");
    // While the timer runs, the flush it is waiting for takes this entry along.
    if (!m_pDockingLogFlush->isActive()) {
        if (const auto due = m_dockingLog.Flush())
            m_pDockingLogFlush->start(std::chrono::ceil<std::chrono::milliseconds>(*due));
    }
}

void CSendraDlg::onCradleConnected() {
    LogLine(1, "Dockwell connected");
    LogLine(1, "Changing Comm");
    // A newly connected cradle needs the port set up again; jobs are locked until that set-up
    // reports.
    m_nState = STATE_SETUP;
    m_bSetup = true;
    refreshControls();
    setupPort();
}

void CSendraDlg::onJobStarted(int job) {
    m_nCurrentJob = job;
    // The worker has taken the posted job, so it no longer counts as posted.
    m_nPostedJob = 0;
    switch (job) {
        case kJobTransmit:
        case kJobReceiveOnce:
            m_nState = job == kJobTransmit ? STATE_TRANSMIT : STATE_RECEIVE;
            // A job asked for from outside ends the window when it is done; no failure is recorded
            // yet.
            if (m_bExternalRequest) {
                m_bExitWhenDone = true;
                m_nRequestFailedCode = -1;
            }
            break;
        case kJobReceiveContinuous:
            m_nState = STATE_CONTINUOUS;
            break;
        case kJobSetupPort:
            // Only for the universal and legacy handler classes is the search announced on
            // standard error.
            if (m_bHeadless) {
                // Nobody sees the window: without a word the search looks like a hang.
                const HandlerClass kind = HandlerClassForId(m_values.cradleType);
                if (kind == HandlerClass::Universal || kind == HandlerClass::Legacy)
                    WriteMessageToStandardError("searching for the Dockwell on " +
                                                m_values.portName);
            }
            m_pProgress->SetWindowText(TableText(ids::IDS_CHANGING_PARAMETERS));
            m_nState = STATE_SETUP;
            m_bSetup = true;
            break;
        default:
            // The worker's own commands and the no-op leave a failed port failed; only a
            // new set-up changes that.
            if (m_nState != STATE_PORT_FAILED) m_nState = STATE_IDLE;
            break;
    }
    refreshControls();
    // Only the three transfer jobs move the focus to Abort.
    if (job == kJobTransmit || job == kJobReceiveOnce || job == kJobReceiveContinuous) focusAbort();
}

void CSendraDlg::focusAbort() {
    // The button the user pressed is disabled now and Qt hands its focus on to the next one,
    // often Exit: the next Enter would end the program mid-transfer. Abort is what Enter may
    // do now, in plain sight; where it is locked, no button keeps the focus.
    QPushButton* abort = button(ID_ABORT);
    if (abort->isEnabled() && abort->isVisible()) {
        abort->setFocus(Qt::OtherFocusReason);
        m_abortFocusedAt.start();
    } else if (qobject_cast<QPushButton*>(focusWidget())) {
        m_pProgress->setFocus(Qt::OtherFocusReason);
    }
}

// True from the file dialog until the transfer's end: while a transfer job is pending, posted,
// running or waiting behind an abort, or the state is one of the busy ones.
bool CSendraDlg::transferInHand() const {
    const auto isTransfer = [](int job) {
        return job == kJobTransmit || job == kJobReceiveOnce || job == kJobReceiveContinuous;
    };
    return m_bChoosingFiles || m_nState == STATE_TRANSMIT || m_nState == STATE_RECEIVE ||
           m_nState == STATE_CONTINUOUS || isTransfer(m_nCurrentJob) || isTransfer(m_nPendingJob) ||
           isTransfer(m_nPostedJob) || isTransfer(m_nJobAfterAbort);
}

void CSendraDlg::onJobFinished(int job, XferResult r) {
    m_nCurrentJob = 0;
    // The result of the set-up run at opening is not kept as the last error.
    if (job == kJobSetupPort && m_bOpeningSetup) {
        m_bOpeningSetup = false;
    } else if (job == kJobTransmit || job == kJobReceiveOnce || job == kJobReceiveContinuous ||
               job == kJobSetupPort) {
        m_nLastError = r;
    }
    // These two set-up results are notices, not failures: the set-up counts as successful.
    const bool cradleNotice = job == kJobSetupPort && (r == result::HANDSHAKE_SWITCHED_ON ||
                                                       r == result::FIXED_CONFIGURATION);
    if (r == 0 || cradleNotice) {
        m_nLastResult = RESULT_OK;
        // Success of any job but a set-up leaves a failed port failed.
        if (job == kJobSetupPort || m_nState != STATE_PORT_FAILED) m_nState = STATE_IDLE;
        if (job == kJobSetupPort) {
            m_bSetup = false;
            if (r == result::FIXED_CONFIGURATION) {
                m_values.baudRate = kFixedCradleBaud;
                setPortText();
            }
            setCradleText(kCradleFound);
        }
        refreshControls();
        // The worker's own commands and the no-op say nothing about a failed port: what
        // the status line says about it stays until the next set-up.
        if (job == kJobSetupPort || (m_nState != STATE_PORT_FAILED && !m_bNoCradle))
            resetStatusLine();
        // The cradle's notice is news for the user, but the set-up worked: the job asked
        // for goes ahead.
        if (cradleNotice) showResultCode(r);
        if (m_bClosing) return;
        const int pending = m_nPendingJob;
        // Nothing waits: if an outside request is done, the window closes with the result.
        if (pending == 0 && m_nJobAfterAbort == 0) {
            if (m_bExitWhenDone) closeAfterJob(m_nLastResult);
        } else if (pending == kJobTransmit || pending == kJobReceiveOnce ||
                   pending == kJobReceiveContinuous) {
            // While the port is failed or set up, the pending job stays pending for a later idle
            // report.
            if (m_nState != STATE_PORT_FAILED && !m_bSetup && m_pWorker) {
                if (m_pWorker->PostCommandCounted(static_cast<std::uint32_t>(pending))) {
                    ++m_jobsHanded[pending];
                }
                m_nPendingJob = 0;
                m_nPostedJob = pending;
            }
        } else if (pending == kJobSetupPort) {
            m_nPendingJob = 0;
            setupPort();
        }
    } else {
        // On failure the pending job is dropped, whatever it was.
        const int dropped = m_nPendingJob;
        m_nPendingJob = 0;
        if (job == kJobSetupPort) {
            m_nLastResult = RESULT_SETUP_FAILED;
            // A failed set-up of an outside request sets the failure code only when a job was
            // waiting and m_bEndAfterJob is off.
            if (m_bExternalRequest && dropped != 0 && !m_bEndAfterJob)
                m_nRequestFailedCode = RESULT_SETUP_FAILED;
            if (!m_bEndAfterJob) {
                // The job asked for from outside cannot run on this port: the request is
                // over, as after a failed transfer. Its files are not sent along with a
                // file the user sends after fixing the port, nor does that send end the
                // window.
                m_bExitWhenDone = false;
                m_bExternalRequest = false;
                if (dropped == kJobTransmit) m_files.Clear();
            }
            resetStatusLine();
            if (r == kPortNotFound) {
                setPortFailed(ids::IDS_PORT_UNAVAILABLE);
                refreshControls();
                showResultCode(result::PORT_NOT_SET_UP);
            } else if (inRange(r, 0xA0000100, 0xA00002FF) || inRange(r, 0xE0000100, 0xE00002FF)) {
                if (inRange(r, 0xE0000100, 0xE00002FF)) setCradleText(kCradleMissing);
                refreshControls();
                showResultCode(r);
            } else {
                setPortFailed(ids::IDS_PORT_INVALID);
                refreshControls();
                showResultCode(r);
            }
        } else {
            // Timeout, user abort and every other failure map to three distinct exit results.
            if (r == result::CONTINUOUS_TIMED_OUT) {
                m_nLastResult = RESULT_CONTINUOUS_TIMEOUT;
            } else if (r == result::USER_ABORT) {
                m_nLastResult = RESULT_ABORTED;
            } else {
                m_nLastResult = RESULT_FAILED;
            }
            m_nState = STATE_IDLE;
            // A connection that is gone says nothing more about the terminal in the cradle.
            if (IsPortFailure(r)) {
                m_pDockLamp->Set(CIndicatorLamp::Docking, CIndicatorLamp::Dark, m_nLampOffset);
                setCradleText(kDockingUnknown);
            }
            refreshControls();
            // The window ends now when an outside continuous receive times out, or on any failure
            // when m_bEndAfterJob is set.
            const bool endsNow = (r == result::CONTINUOUS_TIMED_OUT && m_bExternalRequest) || m_bEndAfterJob;
            // An abort sets no failure code, so closingCode still gives RESULT_ABORTED.
            if (m_bExternalRequest && !endsNow && m_nLastResult != RESULT_ABORTED)
                m_nRequestFailedCode = m_nLastResult;
            if (!endsNow) {
                // The outside request is over; later jobs of the user do not end the window.
                m_bExitWhenDone = false;
                m_bExternalRequest = false;
            }
            showResultCode(r);
            // showResultCode may have run a message box, during which the window can have begun to
            // close.
            if (m_bClosing) return;
            if (r == result::CONTINUOUS_TIMED_OUT && m_bExternalRequest) {
                closeAfterJob(RESULT_CONTINUOUS_TIMEOUT);
                return;
            }
        }
        if (m_bEndAfterJob && !m_bClosing) {
            closeAfterJob(m_nLastResult);
            return;
        }
    }
    // Only a real job's report starts the job waiting behind an abort; reports of the no-op or of
    // job 0 do not.
    if (m_nJobAfterAbort != 0 && !m_bClosing && job != kJobNop && job != 0) {
        const int next = m_nJobAfterAbort;
        m_nJobAfterAbort = 0;
        requestJob(next);
    }
}

// ---------------------------------------------------------------------------------------
// Commands

void CSendraDlg::OnCommand(int id) {
    // Every button, menu item, accelerator and the port field come through here by id.
    switch (id) {
        case ID_SEND:
            onSend();
            break;
        case ID_RECEIVE:
            onReceive(kJobReceiveOnce, STATE_RECEIVE, "CSendraDlg::OnRx");
            break;
        case ID_CONTINUOUS:
            onReceive(kJobReceiveContinuous, STATE_CONTINUOUS, "CSendraDlg::OnRxContinuous");
            break;
        case ID_ABORT:
            LogLine(1, "CSendraDlg::OnAbort");
            // Esc reaches Abort too; the no-abort lock holds for both.
            if (!m_bLockNoAbort) onAbort();
            break;
        case ID_CONFIGURATION:
            // The lock blocks configuration from every source, not just the hidden button.
            if (!m_bLockNoConfig) OnConfig();
            break;
        case ID_EXIT:
            onExit();
            break;
        case ID_HELP:
            onHelp();
            break;
        case ID_TINY:
            onTiny();
            break;
        case IDC_PORT_STATUS:
            onPortStatus();
            break;
        case IDM_ABOUTBOX:
            onAbout();
            break;
        default:
            break;
    }
}

// Returns whether a transfer was running. If so, the following job waits in m_nJobAfterAbort for
// that transfer's report; otherwise the caller requests it at once.
bool CSendraDlg::abortRunningJob(int followingJob) {
    const bool running = m_nCurrentJob == kJobTransmit || m_nCurrentJob == kJobReceiveOnce ||
                         m_nCurrentJob == kJobReceiveContinuous;
    onAbort();
    if (running && followingJob != 0) m_nJobAfterAbort = followingJob;
    return running;
}

void CSendraDlg::onAbort() {
    // Nothing to stop without a worker or while idle.
    if (!m_pWorker || m_nState == STATE_IDLE) return;
    try {
        m_pWorker->RequestStop();
    } catch (...) {
        // Signalling failures change nothing for the user.
    }
}

void CSendraDlg::onSend() {
    LogLine(1, "OnTxFile");
    // Send while sending works as Abort.
    if (m_nState == STATE_TRANSMIT) {
        onAbort();
        return;
    }
    // The job that runs now is aborted; the new one starts once it has reported.
    const bool wasRunning = m_nCurrentJob == kJobTransmit || m_nCurrentJob == kJobReceiveOnce ||
                            m_nCurrentJob == kJobReceiveContinuous;
    onAbort();
    std::vector<std::string> chosen;
    std::string fileName = m_values.fileName;
    // Keeps transferInHand true while the dialog is open, so Enter cannot close the window
    // meanwhile.
    m_bChoosingFiles = true;
    const bool picked = SendFileDialog(this, fileName, {{"All Files (*.*)", "*.*"}}, chosen);
    m_bChoosingFiles = false;
    if (!picked || chosen.empty()) {
        // A cancelled choice also ends any automation request.
        m_automation = {};
        return;
    }
    m_values.fileName = fileName;
    LogLine(1, chosen.size() == 1 ? "Selected File: " + chosen.front()
                                  : std::string("Selected Multiple Files"));
    for (const std::string& name : chosen) m_files.Add(name);
    // The send waits only if the aborted job has not yet reported during the dialog; otherwise it
    // is requested at once.
    if (wasRunning && m_nCurrentJob != 0) {
        m_nJobAfterAbort = kJobTransmit;
    } else {
        requestJob(kJobTransmit);
    }
}

// Shared by single and continuous receive: pressing the button of the running receive aborts it.
void CSendraDlg::onReceive(int job, int busyState, const char* logText) {
    LogLine(1, logText);
    if (m_nState == busyState) {
        onAbort();
        return;
    }
    // Cleared before each new receive.
    m_received.Clear();
    if (abortRunningJob(job)) return;
    requestJob(job);
}

// Sets the pending job and posts a no-op; the job itself is handed over in onJobFinished. A new
// request replaces any pending job.
void CSendraDlg::requestJob(int job) {
    if (!m_pWorker) {
        showMessage(QStringLiteral("The transfer worker is not running; no job can be started."),
                    MB_ICONSTOP);
        return;
    }
    m_nPendingJob = job;
    try {
        m_pWorker->PostCommand(kJobNop);
    } catch (const CThreadException& e) {
        // The job is not left pending when the no-op cannot be posted.
        m_nPendingJob = 0;
        e.ReportError();
    }
}

void CSendraDlg::onPortStatus() {
    LogLine(1, "CSendraDlg::OnStatus");
    if (m_bLockNoConfig) return;
    // In a failed, unfinished or cradle-less state, a click on the port field runs the set-up
    // again instead of opening the configuration.
    if (m_nState == STATE_PORT_FAILED || m_bSetup || m_bNoCradle) {
        LogLine(1, "Changing Comm");
        m_nState = STATE_SETUP;
        m_bSetup = true;
        refreshControls();
        setupPort();
        return;
    }
    OnConfig();
}

void CSendraDlg::onExit() {
    if (m_bLockNoExit) return;
    LogLine(1, "CSendraDlg::OnExit");
    reject();
}

void CSendraDlg::onHelp() {
    LogLine(1, "CSendraDlg::OnHelp");
    OpenProgramHelp(0);
}

void CSendraDlg::onAbout() {
    LogLine(1, "OnSysCommand");
    LogLine(1, "OnAbout");
    CAboutDlg about(this);
    about.exec();
}

void CSendraDlg::onTiny() {
    m_bTiny = !m_bTiny;
    // The tiny window has no frame; margins are measured again from the next frame seen.
    m_frameMargins = {};
    applyTemplate();
    adjustSize();
}

void CSendraDlg::accept() {
    if (m_bLockNoExit) return;
    LogLine(1, "CSendraDlg::OnOK");
    // The exit code is fixed only once; a code set earlier, as by closeAfterJob, stays.
    if (m_nExitCode == -1) m_nExitCode = closingCode();
    // With an automation proxy the window only hides and keeps running.
    if (m_pAutoProxy) {
        hide();
        return;
    }
    markClosing();
    QDialog::accept();
}

void CSendraDlg::reject() {
    if (m_bLockNoExit) return;
    if (m_nExitCode == -1) m_nExitCode = closingCode();
    if (m_pAutoProxy) {
        hide();
        return;
    }
    markClosing();
    QDialog::reject();
}

void CSendraDlg::endWindow(bool ownRequest) {
    // The lock keeps the user from closing the window; the program's own ends (job done
    // with -e, a forwarded end) still close it, or a caller would wait for ever.
    if (m_bLockNoExit && !ownRequest) return;
    LogLine(1, "CSendraDlg::OnClose");
    if (m_nExitCode == -1) m_nExitCode = closingCode();
    if (m_pAutoProxy) {
        hide();
        return;
    }
    markClosing();
    QDialog::done(QDialog::Rejected);
}

int CSendraDlg::closingCode() const {
    // -1 means no outside request has failed; the window then ends as aborted.
    return m_nRequestFailedCode != -1 ? m_nRequestFailedCode : RESULT_ABORTED;
}

// Records the frame and the margins between frame and client. Frame (100,70)-(499,319) around
// client (104,100)-(495,315) gives margins 4, 30, 4, 4.
void CSendraDlg::noteFrame() {
    if (!isVisible() || isMinimized() || isMaximized()) return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // Applies only to the framed window, and only once margins are known.
    if (frame == client && !m_bTiny && !m_frameMargins.isNull()) {
        // Qt has not heard of the frame since the window last moved; it has not gone.
        m_shownFrame = client.marginsAdded(m_frameMargins);
        return;
    }
    m_shownFrame = frame;
    m_frameMargins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                              frame.right() - client.right(), frame.bottom() - client.bottom());
}

void CSendraDlg::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    noteFrame();
}

void CSendraDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    noteFrame();
}

void CSendraDlg::markClosing() {
    noteFrame();
    m_bClosing = true;
    // The shared flag tells the listener's thread at once, without waiting for the event loop.
    m_pEnding->store(true);
}

void CSendraDlg::EndOnSignal(int signal) {
    LogNumber(1, "Ending on signal", signal);
    onAbort();
    // Boxes and the configuration sheet run their own loops: the window's end waits for them.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog != this && dialog->isVisible()) dialog->reject();
    }
    if (m_nExitCode == -1) m_nExitCode = closingCode();
    markClosing();
    QDialog::done(QDialog::Rejected);
}

// Clears the outside request first, so no later report can close the window again.
void CSendraDlg::closeAfterJob(int exitCode) {
    m_bExitWhenDone = false;
    m_bExternalRequest = false;
    m_nExitCode = exitCode;
    endWindow(true);
}

void CSendraDlg::closeEvent(QCloseEvent* e) {
    // Ignored here: endWindow decides, since it honours the no-exit lock and the automation proxy.
    e->ignore();
    endWindow(false);
}

void CSendraDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
            // Esc only aborts, never closes the dialog.
            OnCommand(ID_ABORT);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
                // The buttons are no default buttons (Enter must not end a transfer by way
                // of a default), so a focused button hears of Enter only here: it is pressed,
                // as Space would press it. Only without a focused button is Enter the
                // dialog's own OK, and not while a transfer is asked for or runs: a second
                // Enter after the send dialog's (a double press, a key repeat) would end the
                // program mid-transfer.
                auto* focused = qobject_cast<QPushButton*>(focusWidget());
                // Within kAbortEnterGraceMs of Abort taking the focus, or while the key repeats,
                // Enter does nothing.
                if (focused == button(ID_ABORT) &&
                    (e->isAutoRepeat() || (m_abortFocusedAt.isValid() &&
                                           m_abortFocusedAt.elapsed() < kAbortEnterGraceMs))) {
                    // Abort has had the focus for a moment only, given by the job's start:
                    // this Enter is the one that started the job, pressed twice or held.
                    LogLine(2, "Enter ignored: Abort took the focus a moment ago");
                    return;
                }
                if ((focused == button(ID_SEND) || focused == button(ID_RECEIVE) ||
                     focused == button(ID_CONTINUOUS)) &&
                    transferInHand()) {
                    // The job button that asked for the transfer still has the focus until
                    // the job starts: a second Enter would ask again, and the new request
                    // aborts the one that has not begun.
                    LogLine(2, "Enter ignored: a transfer is asked for already");
                    return;
                }
                // A focused button of another window is not pressed from here.
                if (focused && focused->window() == this) {
                    if (focused->isEnabled() && focused->isVisible()) focused->click();
                    return;
                }
                if (transferInHand()) {
                    LogLine(2, "Enter ignored while a transfer runs");
                    return;
                }
                // Enter with no focused button and no transfer closes the window as OK.
                accept();
                return;
            }
            break;
        default:
            break;
    }
    QDialog::keyPressEvent(e);
}

// contextItems adds the job, tiny and configuration items; About is always there, and Close only
// in the tiny window, which has no caption.
void CSendraDlg::populateMenu(QMenu& menu, bool contextItems) {
    if (contextItems) {
        const struct {
            const char* text;
            int id;
        } items[] = {{"&Send File", ID_SEND},
                     {"&Receive File", ID_RECEIVE},
                     {"&Continuous Receive", ID_CONTINUOUS},
                     {nullptr, 0},
                     {"&Tiny Window", ID_TINY},
                     {"Conf&iguration", ID_CONFIGURATION}};
        for (const auto& item : items) {
            if (!item.text) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromUtf8(item.text));
            const int id = item.id;
            action->setObjectName(QString::number(id));
            if (id == ID_TINY) {
                action->setCheckable(true);
                action->setChecked(m_bTiny);
                // The Tiny item only shows the current size; it cannot be chosen.
                action->setEnabled(false);
            } else if (id == ID_CONFIGURATION) {
                action->setEnabled(!m_bLockNoConfig);
            } else {
                // Each job item follows its button's enabled state.
                action->setEnabled(button(id)->isEnabled());
            }
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
        menu.addSeparator();
    }
    // What the window menu holds on other desktops: About and Close.
    QAction* about = menu.addAction(TableText(ids::IDS_ABOUTBOX));
    about->setObjectName(QString::number(IDM_ABOUTBOX));
    connect(about, &QAction::triggered, this, [this] { OnCommand(IDM_ABOUTBOX); });
    if (m_bTiny) {
        QAction* close = menu.addAction(QStringLiteral("&Close"));
        close->setEnabled(!m_bLockNoExit);
        connect(close, &QAction::triggered, this, [this] { endWindow(false); });
    }
}

void CSendraDlg::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    // The context items are offered only while idle and without the configuration lock.
    populateMenu(menu, m_nState == STATE_IDLE && !m_bLockNoConfig);
    QPoint at = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        // A menu opened from the keyboard appears 5 pixels inside the window's corner, not at the
        // mouse.
        at = mapToGlobal(QPoint(kContextMenuInset, kContextMenuInset));
    }
    menu.exec(at);
}

void CSendraDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // The captionless tiny window is moved by any point of it.
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        m_bDragging = true;
        // Offset from the frame's corner, so the window does not jump to the pointer.
        m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(e);
}

void CSendraDlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_bDragging && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QDialog::mouseMoveEvent(e);
}

void CSendraDlg::mouseReleaseEvent(QMouseEvent* e) {
    m_bDragging = false;
    QDialog::mouseReleaseEvent(e);
}

void CSendraDlg::dragEnterEvent(QDragEnterEvent* e) {
    if (acceptDrops() && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CSendraDlg::dropEvent(QDropEvent* e) {
    // Drops count only while refreshControls leaves drops switched on, which it does while idle.
    if (!acceptDrops() || !e->mimeData()->hasUrls()) return;
    LogLine(1, "OnDropFiles");
    for (const QUrl& url : e->mimeData()->urls()) {
        // URLs that are not local files are skipped.
        if (!url.isLocalFile()) continue;
        addDroppedPath(url.toLocalFile().toStdString());
    }
    e->acceptProposedAction();
    requestJob(kJobTransmit);
}

void CSendraDlg::addDroppedPath(const std::string& path) {
    m_files.AddDropped(ResolveDroppedPath(path));
}

int CSendraDlg::OnCopyData(std::uint32_t id, const std::vector<std::uint8_t>& record) {
    // A closing window answers as an ending one and runs no command.
    if (m_bClosing) return EndingWindowAnswer(id, record, m_cmdInfo.GetContext());
    const ForwardedCommand command =
        HandleForwardedCommandLine(id, record, m_cmdInfo.GetContext(), m_files);
    using Action = ForwardedCommand::Action;
    // Transmit, Receive and End bring the window forward before acting.
    if (command.action == Action::Transmit || command.action == Action::Receive ||
        command.action == Action::End) {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
    }
    switch (command.action) {
        case Action::Transmit:
        case Action::Receive:
            // Only a command that ends after its job makes the request external, so the window
            // closes when it is done.
            if (command.endAfterJob) m_bExternalRequest = true;
            requestJob(command.action == Action::Transmit ? kJobTransmit : kJobReceiveOnce);
            break;
        case Action::End:
            // The window ends with the last result, not with closingCode.
            m_nExitCode = m_nLastResult;
            // Closing has begun for every later hand-over, though the close itself is queued
            // (an automation client's window only hides and goes on taking them).
            if (!m_pAutoProxy) markClosing();
            // The close is queued so this hand-over returns its answer first.
            QMetaObject::invokeMethod(this, [this] { endWindow(true); }, Qt::QueuedConnection);
            break;
        default:
            break;
    }
    return command.answer;
}

// ---------------------------------------------------------------------------------------
// Display

void CSendraDlg::refreshControls(bool force) {
    // Nothing changes unless the state differs from the last one shown; setCradleText forces a
    // refresh, since m_bNoCradle is not part of the state.
    if (!force && m_nState == m_nLastShownState) return;
    m_nLastShownState = m_nState;
    QPushButton* send = button(ID_SEND);
    QPushButton* receive = button(ID_RECEIVE);
    QPushButton* continuous = button(ID_CONTINUOUS);
    QPushButton* abort = button(ID_ABORT);
    QPushButton* config = button(ID_CONFIGURATION);
    button(ID_EXIT)->setEnabled(!m_bLockNoExit);

    // Also releases any button left shown down by a receive.
    auto jobs = [&](bool enabled) {
        for (QPushButton* b : {send, receive, continuous}) {
            b->setEnabled(enabled);
            b->setDown(false);
        }
    };
    bool configEnabled = true;
    // Idle with a cradle present: jobs and drops allowed, Abort off.
    if (m_nState == STATE_IDLE && !m_bNoCradle) {
        jobs(true);
        abort->setEnabled(false);
        configEnabled = true;
        setAcceptDrops(true);
        m_bIdle = true;
    } else {
        setAcceptDrops(false);
        m_bIdle = false;
        // A failed port, an unfinished set-up or a missing cradle lock the jobs but leave
        // configuration and Abort open.
        if (m_nState == STATE_PORT_FAILED || m_bSetup || m_bNoCradle) {
            jobs(false);
            abort->setEnabled(true);
            configEnabled = true;
            m_bIdle = true;
        } else if (m_nState == STATE_TRANSMIT || m_nState == STATE_SETUP ||
                   m_nState == STATE_RECEIVE || m_nState == STATE_CONTINUOUS) {
            jobs(false);
            abort->setEnabled(true);
            configEnabled = false;
            if (m_nState == STATE_RECEIVE) receive->setDown(true);
            if (m_nState == STATE_CONTINUOUS) continuous->setDown(true);
        } else {
            // Any other state keeps configuration as it was.
            configEnabled = config->isEnabled();
        }
    }
    // The locks are applied last and override every state above.
    if (m_bLockNoAbort) abort->setEnabled(false);
    if (m_bLockNoConfig) {
        config->setVisible(false);
        m_pPortStatus->setEnabled(false);
    } else {
        config->setEnabled(configEnabled);
        m_pPortStatus->setEnabled(configEnabled);
    }
}

void CSendraDlg::setPortText() {
    std::string port = m_values.portName;
    const auto first = port.find_first_not_of(" \t");
    const auto last = port.find_last_not_of(" \t");
    // Spaces and tabs are trimmed at both ends; an all-blank name leaves only "-" and the baud
    // text.
    port = first == std::string::npos ? std::string() : port.substr(first, last - first + 1);
    m_strPortText = QString::fromStdString(port + "-" + FormatBaud(m_values.baudRate));
    m_pPortStatus->SetText(m_strPortText);
    fitPortField();
    m_pPortStatus->SetTextColor(palette().color(QPalette::ButtonText));
    m_pPortStatus->FlashText(false);
}

void CSendraDlg::fitPortField() {
    // A network port's name is long; the field grows with it rather than cutting it.
    const int width = m_pPortStatus->fontMetrics().horizontalAdvance(m_strPortText) + 16;
    m_pPortStatus->setMinimumWidth(std::max(width, 80));
}

// Also sets m_bSetup, so the port field offers a new set-up when clicked.
void CSendraDlg::setPortFailed(unsigned stringId) {
    m_nState = STATE_PORT_FAILED;
    m_bSetup = true;
    m_strPortText = TableText(stringId);
    m_pPortStatus->SetText(m_strPortText);
    fitPortField();
    m_pPortStatus->SetTextColor(palette().color(QPalette::Highlight));
    m_pPortStatus->FlashText(true);
}

void CSendraDlg::setCradleText(int value) {
    if (value == kCradleMissing) {
        m_bNoCradle = true;
    } else if (value == kCradleFound || value == 32) {
        m_bNoCradle = false;
    } else {
        m_nDockingState = value;
    }
    unsigned id = ids::IDS_CRADLE_UNKNOWN;
    // A missing cradle outranks the docking state in the text shown.
    if (m_bNoCradle) {
        id = ids::IDS_NO_DOCKWELL;
    } else if (m_nDockingState == kDocked) {
        id = ids::IDS_DOCKED;
    } else if (m_nDockingState == kUndocked) {
        id = ids::IDS_EMPTY;
    }
    m_strCradleText = TableText(id);
    m_pCradleStatus->setText(m_strCradleText);
    refreshControls(true);
}

void CSendraDlg::resetStatusLine() {
    // The same bar command showResultCode sends with a status id, here with 0.
    m_pProgress->Command(3, 0);
}

void CSendraDlg::showResultCode(XferResult r) {
    // 0 shows Ready and nothing else.
    if (r == 0) {
        m_pProgress->SetWindowText(TableText(ids::IDS_READY));
        return;
    }
    // Program codes in this set only change the status line; the rest are shown in a message box
    // as well.
    const bool statusOnly =
        result::isProgramCode(r) &&
        (r == result::CONTINUOUS_TIMED_OUT || r == 0xE0000002 || r == 0xE0000003 ||
         r == result::USER_ABORT || inRange(r, 0xE0000104, 0xE0000106));
    if (result::isProgramCode(r)) m_pProgress->Command(3, ResultStatusId(r));
    showPortFailure(r, statusOnly);
    if (statusOnly) return;
    ShowResult(r);
}

void CSendraDlg::showPortFailure(XferResult r, bool statusOnly) {
    const std::string line = PortFailureLine(r);
    // Results without a port failure line leave the status line alone.
    if (line.empty()) return;
    LogLine(0, line);
    // The port field beside it says only that a port failed; the status line says which
    // and why.
    QString status = m_pProgress->GetWindowText();
    const QString portLine = QString::fromStdString(line);
    // The failure line replaces an empty or Ready status and is appended to any other.
    if (status.isEmpty() || status == TableText(ids::IDS_READY))
        status = portLine;
    else
        status += QStringLiteral(" - ") + portLine;
    m_pProgress->SetWindowText(status);
    // Without a display the status line is seen by nobody; a box would reach standard error.
    if (m_bHeadless && statusOnly) WriteMessageToStandardError(status.toStdString());
}

void CSendraDlg::showMessage(const QString& text, unsigned style) {
    ShowMessageBox(text.toStdString(), style);
}

// Without a display the file is kept as a backup and the transfer goes on; cancelling the dialog
// aborts the transfer.
void CSendraDlg::onOverwriteQuestion(const std::string& fileName) {
    if (!m_pWorker) return;
    bool backup = true;
    bool goOn = true;
    if (m_bHeadless) {
        // Nobody can answer: the answer that loses nothing.
        ShowMessageBox("Overwrite Warning: " + fileName + " is kept as a backup copy", MB_OK);
    } else {
        COverwriteDlg dialog(fileName, this);
        goOn = dialog.exec() == QDialog::Accepted;
        backup = dialog.BackupChosen();
    }
    if (!goOn) {
        onAbort();
        return;
    }
    // The backup choice applies to this answer only, on top of the configured warning options.
    const auto options = static_cast<std::uint32_t>(m_values.writeWarning) |
                         (backup ? kOptionBackupOnce : 0u);
    m_pWorker->AnswerOverwrite(options);
}

}  // namespace sendra
