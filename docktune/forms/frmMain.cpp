/*
 * Builds the main form and runs the cradle dialogue on one worker thread at a time. A button
 * starts an operation, the worker runs it through Configurator::Run, and FinishOperation joins the
 * worker on the GUI thread and enables the controls again. The form is the dialogue's IFormView,
 * and each view call made from the worker is posted into the Qt event loop instead of touching
 * widgets. Exit and closing a window abort any operation, let the transmitter drain for at most
 * two seconds, close the port and emit programEnded with the exit code.
 */
#include "docktune/forms/frmMain.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "docktune/core/FormLayout.h"
#include "docktune/core/LogTexts.h"
#include "docktune/core/Rates.h"
#include "docktune/forms/Module1.h"
#include "docktune/forms/frmPleaseWait.h"

namespace docktune {

using namespace std::chrono_literals;

namespace {

// Exit waits for the transmitter to empty, but not for a line that never drains.
constexpr platform::Duration kExitDrainLimit = 2s;
// The drain is polled in 10 ms sleeps on the port's clock, at most about 200 of them.
constexpr platform::Duration kExitDrainStep = 10ms;

// The length is passed, so the view need not end in a null character.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

frmMain::frmMain(StartOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_procedures(m_comm, *this) {
    m_comm.SetDeviceProvider(m_options.provider);
    m_comm.SetDevice(m_options.device);
    m_procedures.KeepDevice(!m_options.device.empty());
    BuildControls();
}

frmMain::~frmMain() {
    // The worker is aborted and joined first, so it cannot use m_comm or the view once they are
    // gone.
    StopOperation();
    m_comm.SetOpen(false);
    // The wait window is created without a parent, so it is not deleted with this form.
    delete m_pleaseWait;
}

void frmMain::BuildControls() {
    setObjectName("frmMain");
    setWindowTitle(Q(text::kCaption));

    Frame1 = new QGroupBox("Select Baud Rate", this);
    Frame1->setObjectName("Frame1");
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName("Combo1");
    auto* frame1Layout = new QVBoxLayout(Frame1);
    frame1Layout->addWidget(Combo1);
    frame1Layout->addStretch();

    Frame2 = new QGroupBox("Comm Port", this);
    Frame2->setObjectName("Frame2");
    auto* group = new QButtonGroup(this);
    auto* frame2Layout = new QGridLayout(Frame2);
    // Each button's group id is its index 0 to 3, placed in a two-column grid: index 2 is row 1,
    // column 0.
    for (int i = 0; i < 4; ++i) {
        Option1[i] = new QRadioButton(QString("COM %1").arg(i + 1), Frame2);
        Option1[i]->setObjectName(QString("Option1(%1)").arg(i));
        group->addButton(Option1[i], i);
        frame2Layout->addWidget(Option1[i], i / 2, i % 2);
        // clicked, not toggled: only a click by the user runs Option1_Click, not setChecked from
        // the dialogue.
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    lblDevice = new QLabel(Frame2);
    lblDevice->setObjectName("lblDevice");
    // The device label spans both columns of row 2, under the four buttons.
    frame2Layout->addWidget(lblDevice, 2, 0, 1, 2);

    Status = new QGroupBox("Status", this);
    Status->setObjectName("Status");
    Log = new QListWidget(Status);
    Log->setObjectName("Log");
    Log->setSelectionMode(QAbstractItemView::NoSelection);
    auto* statusLayout = new QVBoxLayout(Status);
    statusLayout->addWidget(Log);

    Command1 = new QPushButton("Diagnostic", this);
    Command1->setObjectName("Command1");
    Command3 = new QPushButton("Set Baud Rate", this);
    Command3->setObjectName("Command3");
    Command2 = new QPushButton("Exit", this);
    Command2->setObjectName("Command2");
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");

    auto* top = new QHBoxLayout;
    top->addWidget(Frame1, 1);
    top->addWidget(Frame2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Status, 1);
    layout->addLayout(buttons);
    layout->addWidget(lblVersion);

    // The design-time choices.
    Option1[0]->setChecked(m_comm.Device().empty());
    // With a --port device no button is checked, so Form_Load takes no port number from the
    // buttons.
    ShowDevice(m_comm.Device());
    // At least 420 by 360, larger if the layout needs more.
    resize(QSize(420, 360).expandedTo(sizeHint()));
}

void frmMain::ShowDevice(const std::string& device) {
    lblDevice->setText(device.empty() ? QString() : "Device: " + Q(device));
    lblDevice->setVisible(!device.empty());
}

// With tokens the window stays hidden while the command line runs, and a silent run that ends the
// program is never shown.
void frmMain::Form_Load(const std::vector<std::string>& tokens) {
    lblVersion->setText(Q(ProgramBuildLabel()));
    CenterForm(this);
    Combo1->clear();
    // The list follows kRateTexts, so a list index is also an index into kRates.
    for (std::string_view rate : kRateTexts) Combo1->addItem(Q(rate));
    Combo1->setCurrentIndex(kDefaultRateIndex);
    for (int i = 0; i < 4; ++i)
        if (Option1[i]->isChecked()) m_comm.SetPortNumber(i + 1);
    if (tokens.empty()) {
        show();
        return;
    }
    // Written by the worker and read by the completion on the GUI thread, after FinishOperation
    // has joined the worker.
    auto end = std::make_shared<bool>(false);
    StartOperation([this, tokens, end] { *end = m_procedures.ProcessCommandLine(tokens); },
                   [this, end](bool completed) {
                       // An aborted run neither shows the form nor ends the program here.
                       if (!completed) return;
                       if (*end)
                           EndProgram(0);
                       else
                           show();  // the load completes and the main form stays open
                   });
}

// --- controls -------------------------------------------------------------------------

void frmMain::Option1_Click(int index) {
    // Ignored while the worker runs, so the port does not change under the dialogue.
    if (Busy()) return;
    // A port button chosen by hand takes the place of a device from the command line.
    m_comm.SetDevice({});
    m_procedures.KeepDevice(false);
    ShowDevice(m_comm.Device());
    // Runs on the GUI thread: choosing a port starts no operation.
    m_procedures.Option1_Click(index);
}

void frmMain::Command1_Click() {
    if (Busy()) return;
    StartOperation([this] { m_procedures.Command1_Click(); }, {});
}

void frmMain::Command3_Click() {
    if (Busy()) return;
    // The index is read here on the GUI thread and passed in, so the worker never reads Combo1.
    const int index = Combo1->currentIndex();
    StartOperation([this, index] { m_procedures.Command3_Click(index); }, {});
}

void frmMain::Command2_Click() {
    StopOperation();
    const platform::Duration start = m_comm.Clock().now();
    // Polls until nothing is left to send, the port is closed, or 2 s have passed on the port's
    // clock.
    while (m_comm.IsOpen() && m_comm.OutCount() != 0 &&
           m_comm.Clock().now() - start < kExitDrainLimit)
        m_comm.Clock().sleepFor(kExitDrainStep);
    if (m_comm.IsOpen()) m_comm.SetOpen(false);
    EndProgram(m_procedures.ExitCodeOnClose());
}

void frmMain::showEvent(QShowEvent* event) {
    // Centred once more when first shown, now that the frame around the window is known.
    if (!m_centred) CenterForm(this);
    m_centred = true;
    QWidget::showEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Once the program is ending, a further close is only accepted, so Command2_Click does not run
    // twice.
    if (!m_ending) Command2_Click();
    event->accept();
}

void frmMain::EndProgram(int exitCode) {
    // Runs once, so programEnded is emitted a single time, with the first exit code.
    if (m_ending) return;
    m_ending = true;
    // Unload, not close: a plain close would emit closeRequested and run Command2_Click again.
    if (m_pleaseWait) m_pleaseWait->Unload();
    hide();
    Q_EMIT programEnded(exitCode);
}

// --- the worker -----------------------------------------------------------------------

void frmMain::StartOperation(std::function<void()> op, std::function<void(bool)> done) {
    // Callers check Busy() first, since assigning to a joinable std::thread calls std::terminate.
    // Busy() stays true until FinishOperation or StopOperation joins.
    SetControlsEnabled(false);
    m_procedures.ResetAbort();
    m_worker = std::thread([this, op = std::move(op), done = std::move(done)] {
        const bool completed = m_procedures.Run(op);
        // Posted with this as context, so FinishOperation runs on the GUI thread after every view
        // call the operation queued before it.
        QMetaObject::invokeMethod(
            this, [this, completed, done] { FinishOperation(completed, done); },
            Qt::QueuedConnection);
    });
}

void frmMain::FinishOperation(bool completed, const std::function<void(bool)>& done) {
    // Already collected when the window was closed during the operation.
    if (!m_worker.joinable()) return;
    // The lambda has already posted this call, so the join waits only for it to return.
    m_worker.join();
    SetControlsEnabled(true);
    // done runs before operationFinished, so listeners already see its effects, such as the form
    // being shown.
    if (done) done(completed);
    Q_EMIT operationFinished();
}

void frmMain::StopOperation() {
    if (!m_worker.joinable()) return;
    // Run ends at the operation's next wait; the join blocks the GUI thread until then, and the
    // queued FinishOperation later finds nothing to join.
    m_procedures.RequestAbort();
    m_worker.join();
    SetControlsEnabled(true);
}

void frmMain::SetControlsEnabled(bool enabled) {
    // Exit (Command2) is left enabled, so an operation can always be aborted.
    for (QWidget* w : {static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Command1),
                       static_cast<QWidget*>(Command3)})
        w->setEnabled(enabled);
    for (QRadioButton* b : Option1) b->setEnabled(enabled);
}

// --- IFormView ------------------------------------------------------------------------

void frmMain::Queue(std::function<void()> call) {
    // QueuedConnection posts the call to the GUI thread's event queue even when it is made from
    // that thread, so calls keep their order.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void frmMain::LogClear() {
    Queue([this] { Log->clear(); });
}

void frmMain::LogAdd(const std::string& line) {
    Queue([this, line] {
        Log->addItem(Q(line));
        Log->scrollToBottom();
        // echoLog gets each line on the GUI thread, in the order of the log list.
        if (m_options.echoLog) m_options.echoLog(line);
    });
}

void frmMain::SelectPortOption(int index) {
    // The dialogue has gone back from a device to the port number before it calls this.
    Queue([this, index] {
        // index must be 0 to 3: it indexes the array unchecked.
        Option1[index]->setChecked(true);
        ShowDevice({});
    });
}

void frmMain::ShowPortDevice(const std::string& device) {
    Queue([this, device] {
        // The buttons are exclusive: none can be cleared while that holds.
        auto* group = Option1[0]->group();
        if (group) group->setExclusive(false);
        for (QRadioButton* b : Option1) b->setChecked(false);
        // Exclusivity is restored, so the next click checks exactly one button.
        if (group) group->setExclusive(true);
        ShowDevice(device);
    });
}

void frmMain::SelectRateIndex(int index) {
    Queue([this, index] { Combo1->setCurrentIndex(index); });
}

void frmMain::ShowPleaseWait() {
    Queue([this] {
        if (!m_pleaseWait) {
            // Created on first use; the destructor deletes it.
            m_pleaseWait = new frmPleaseWait;
            // The user closing the wait window is handled like Exit.
            connect(m_pleaseWait, &frmPleaseWait::closeRequested, this, &frmMain::Command2_Click);
        }
        m_pleaseWait->show();
        m_pleaseWait->raise();
    });
}

void frmMain::ShowMain() {
    Queue([this] { show(); });
}

void frmMain::UnloadPleaseWait() {
    Queue([this] {
        if (m_pleaseWait) m_pleaseWait->Unload();
    });
}

}  // namespace docktune
