/*
 * Qt main window of the upgrade wizard and the wizard's host. It owns the UpgradeWizard, forwards
 * each button to it and then redraws every widget from the wizard's view with showView. Host calls
 * come back here as message boxes, the modal port and product dialogs, the single modeless radio
 * window, and a queued hop to the window thread when a program ends. Form_Load must succeed before
 * the window is used; endProgram and closeEvent both mark the window ended and emit endRequested,
 * after which showView does nothing. The placement is restored from the settings file and saved to
 * it, with a timer that corrects for the window manager's late frame.
 */
#include "upgrader/forms/frmMain.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "upgrader/WindowPlacement.h"
#include "upgrader/forms/ElidedLabel.h"
#include "upgrader/forms/RadioChoice.h"
#include "upgrader/forms/Twips.h"
#include "upgrader/forms/frmConfig.h"
#include "upgrader/forms/frmSelVeltrix.h"

namespace {

// Serves both as the object name and as the prefix of the placement keys.
constexpr const char* kWindowName = "frmMain";

#ifndef UPGRADER_VERSION_MAJOR
// Used when the build supplies no version numbers.
#define UPGRADER_VERSION_MAJOR 0
#define UPGRADER_VERSION_MINOR 0
#define UPGRADER_VERSION_REVISION 0
#endif

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// The description files carry CR LF; the box wants plain line feeds.
QString displayText(const std::string& text) {
    QString shown = fromStd(text);
    shown.remove(QLatin1Char('\r'));
    return shown;
}

// How long a shown window waits for the window manager's frame: at most 3 s, in steps of
// 25 ms; the frame counts as placed once it has stayed where it belongs for 300 ms.
constexpr int kFrameWaitStepMs = 25;
constexpr int kFrameWaitSteps = 120;
constexpr int kFrameSettledSteps = 12;

// Example: 4755 twips at 15 twips per pixel give 317 pixels.
int pixels(double twips, double perPixel) {
    return static_cast<int>(std::lround(twips / perPixel));
}

}  // namespace

frmMain::frmMain(upgrader::ProgramLauncher& launcher, std::filesystem::path releaseFolder,
                 std::filesystem::path settingsFile, QWidget* parent)
    : QWidget(parent),
      m_wizard(std::make_unique<upgrader::UpgradeWizard>(
          *this, launcher, std::move(releaseFolder), std::move(settingsFile),
          upgrader::Version{UPGRADER_VERSION_MAJOR, UPGRADER_VERSION_MINOR,
                            UPGRADER_VERSION_REVISION})) {
    setObjectName(kWindowName);
    setWindowTitle(QString::fromUtf8("Veltrix Upgrade Wizard"));
    buildForm();
}

frmMain::~frmMain() {
    // Deleted here while m_wizard still exists; the base destructor, which would otherwise delete
    // it, runs only after the unique_ptr member is gone.
    if (m_radioChoice) delete m_radioChoice.data();
}

void frmMain::buildForm() {
    auto* steps = new QVBoxLayout;
    steps->setSpacing(2);
    // i runs from 0 to 4, and each button's lambda passes the step as i + 1, from 1 to 5.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        auto* frame = new QGroupBox(QStringLiteral("Step ") + n, this);
        frame->setObjectName(QStringLiteral("Frame") + n);
        auto* button = new QPushButton(frame);
        button->setObjectName(QStringLiteral("Command") + n);
        button->setEnabled(false);
        // How the step's program ended; a failure in red, so a technician can tell it apart.
        auto* status = new ElidedLabel(frame);
        status->setObjectName(QStringLiteral("lblStatus") + n);
        QFont small = status->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        status->setFont(small);
        status->hide();
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(6, 2, 6, 4);
        layout->setSpacing(1);
        layout->addWidget(button);
        layout->addWidget(status);
        steps->addWidget(frame);
        m_frames[i] = frame;
        m_buttons[i] = button;
        m_status[i] = status;
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_wizard->RunStep(i + 1);
            // The wizard only changes its view, so every action is followed by a redraw.
            showView();
        });
    }
    steps->addStretch(1);

    auto* detailsFrame = new QGroupBox(QString::fromUtf8("Details"), this);
    detailsFrame->setObjectName("Frame7");
    m_details = new QPlainTextEdit(detailsFrame);
    m_details->setObjectName("Details");
    m_details->setReadOnly(true);
    auto* more = new QLabel(QString::fromUtf8("- More -"), detailsFrame);
    more->setObjectName("More");
    more->setAlignment(Qt::AlignRight);
    auto* detailsLayout = new QVBoxLayout(detailsFrame);
    detailsLayout->setContentsMargins(6, 2, 6, 4);
    detailsLayout->addWidget(m_details);
    detailsLayout->addWidget(more);

    m_back = new QPushButton(QString::fromUtf8("Back"), this);
    m_back->setObjectName("Command7");
    m_back->setEnabled(false);
    m_next = new QPushButton(QString::fromUtf8("Start"), this);
    m_next->setObjectName("Command8");
    m_next->setDefault(true);
    connect(m_back, &QPushButton::clicked, this, &frmMain::Command7_Click);
    connect(m_next, &QPushButton::clicked, this, &frmMain::Command8_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addLayout(steps, 0, 0);
    grid->addWidget(detailsFrame, 0, 1);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->setColumnStretch(0, 6);
    grid->setColumnStretch(1, 5);
}

bool frmMain::Form_Load(const std::vector<std::string>& argv) {
    // m_loaded is set only after a successful load; closeEvent saves the placement only when it is
    // set.
    if (!m_wizard->Load(argv)) return false;
    m_loaded = true;
    showView();
    return true;
}

void frmMain::showView() {
    // Stops queued program exits or late clicks from redrawing a window that has ended.
    if (m_ended) return;
    const upgrader::WizardView& v = m_wizard->view();
    setWindowTitle(fromStd(v.title));
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        const upgrader::StepView& s = v.steps[i];
        m_frames[i]->setVisible(s.visible);
        m_frames[i]->setEnabled(s.frameEnabled);
        m_buttons[i]->setText(fromStd(s.caption));
        m_buttons[i]->setEnabled(s.buttonEnabled);
        m_status[i]->setText(fromStd(s.outcome.text));
        // The red colour is cleared again when a later outcome did not fail.
        m_status[i]->setStyleSheet(s.outcome.failed ? QStringLiteral("color: #b00000;")
                                                    : QString());
        // A step with no outcome text shows no status line.
        m_status[i]->setVisible(!s.outcome.text.empty());
    }
    m_details->setPlainText(displayText(v.details));
    m_next->setText(fromStd(v.mainCaption));
    m_back->setEnabled(v.backEnabled);
}

void frmMain::Command7_Click() {
    m_wizard->Back();
    showView();
}

void frmMain::Command8_Click() {
    m_wizard->NextStep();
    showView();
}

upgrader::MessageAnswer frmMain::messageBox(const std::string& text, const std::string& title,
                                            upgrader::MessageIcon icon,
                                            upgrader::MessageButtons buttons) {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    if (icon == upgrader::MessageIcon::Stop) qtIcon = QMessageBox::Critical;
    if (icon == upgrader::MessageIcon::Exclamation) qtIcon = QMessageBox::Warning;
    const bool yesNo = buttons == upgrader::MessageButtons::YesNo;
    QMessageBox box(qtIcon, fromStd(title), fromStd(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    const int answer = box.exec();
    // An Ok box answers Ok however it was closed; in a Yes/No box, anything but Yes, including
    // Escape, counts as No.
    if (!yesNo) return upgrader::MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? upgrader::MessageAnswer::Yes : upgrader::MessageAnswer::No;
}

void frmMain::openPortDialog() {
    frmConfig dialog(*m_wizard, this);
    // The dialog rejects when the settings could not be written, and then the cradle tool is not
    // started.
    if (dialog.exec() == QDialog::Accepted) m_wizard->StartCradleStep();
}

void frmMain::openProductDialog() {
    frmSelVeltrix dialog(*m_wizard, this);
    // The result is not needed: the dialog itself calls ProductContinue.
    dialog.exec();
}

void frmMain::openRadioChoice() {
    // At most one radio window at a time; once it has closed and deleted itself, the next call
    // builds a new one.
    if (m_radioChoice) {
        m_radioChoice->raise();
        m_radioChoice->activateWindow();
        return;
    }
    m_radioChoice = new RadioChoice(*m_wizard, this);
    m_radioChoice->show();
}

void frmMain::programEnded() {
    // Queued to this object, so the lambda runs on the window thread from its event loop,
    // whichever thread called.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wizard->DeliverProgramExits();
            showView();
        },
        Qt::QueuedConnection);
}

void frmMain::endProgram() {
    // A second end, by either path, changes nothing.
    if (m_ended) return;
    // Ending from the main button saves the placement like the close box; ending at start
    // (a failed check) leaves the settings file as it was.
    if (isVisible()) savePlacement();
    m_ended = true;
    // Hidden rather than closed, because closing would run its done and record a radio choice.
    if (m_radioChoice) m_radioChoice->hide();
    hide();
    emit endRequested();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // An end already handled by endProgram has saved (or deliberately not saved) the placement.
    if (!m_ended && m_loaded) savePlacement();
    m_ended = true;
    if (m_radioChoice) m_radioChoice->hide();
    emit endRequested();
    event->accept();
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // A window that is no dialog has no default-button handling: a focused button lets
    // Enter pass to the window, which presses it, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is masked off so that the keypad's Enter works like Return.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        // Only an enabled, visible button of this window is pressed; otherwise the key goes to the
        // base class.
        if (focused && focused->window() == this && focused->isEnabled() && focused->isVisible()) {
            focused->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void frmMain::RestorePlacement() {
    using upgrader::WindowState;
    const upgrader::TwipsRect screenTwips = upgrader::forms::ScreenInTwips(this);
    const upgrader::PlacementToApply p = upgrader::ReadPlacement(
        m_wizard->ini(), kWindowName, screenTwips.width, screenTwips.height);
    const double px = upgrader::forms::TwipsPerPixelX(this);
    const double py = upgrader::forms::TwipsPerPixelY(this);
    // The stored rectangle is the outer one, frame included.
    const QRect wanted(p.left ? pixels(*p.left, px) : x(), p.top ? pixels(*p.top, py) : y(),
                       pixels(p.width, px), pixels(p.height, py));
    placeFrame(wanted);
    // The normal rectangle is placed first, so a maximised or minimised window returns to it when
    // restored.
    if (p.state == WindowState::Maximised) showMaximized();
    if (p.state == WindowState::Minimised) showMinimized();
    // A frame that differs from the inner geometry is already known, so the first placement was
    // exact and no timer is needed.
    if (p.state != WindowState::Normal || frameGeometry() != geometry()) return;
    // The window manager puts its frame round the window a moment after it is shown; until
    // then the frame counts as nothing, and the window would grow by the frame (and sit
    // lower by its title) at every start. Placed once more when the frame is known.
    // The window manager's own answers come later than Qt's figures: placed until the frame
    // has stayed where it belongs a while.
    auto* wait = new QTimer(this);
    wait->setInterval(kFrameWaitStepMs);
    connect(wait, &QTimer::timeout, this, [this, wait, wanted, steps = 0, settled = 0]() mutable {
        // Acts only while the window is visible, framed and in the normal state; otherwise a tick
        // only counts toward the limit.
        if (isVisible() && frameGeometry() != geometry() && !isMinimized() && !isMaximized()) {
            if (frameGeometry() != wanted) {
                placeFrame(wanted);
                settled = 0;
            } else {
                ++settled;
            }
        }
        // Stops after 12 settled ticks in a row or after 120 ticks; deleteLater because the timer
        // is inside its own slot.
        if (settled >= kFrameSettledSteps || ++steps >= kFrameWaitSteps) wait->deleteLater();
    });
    wait->start();
}

void frmMain::placeFrame(const QRect& frame) {
    // Subtracts the frame's thickness: an outer 400x300 over an inner 390x270 gives borders of 10
    // and 30, so a wanted 363x317 frame resizes the window to 353x287.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    resize(frame.width() - (outer.width() - inner.width()),
           frame.height() - (outer.height() - inner.height()));
    move(frame.topLeft());
}

void frmMain::savePlacement() {
    using upgrader::WindowState;
    // Minimised is tested first, so a maximised window that was then minimised is saved as
    // minimised.
    const WindowState state = isMinimized()   ? WindowState::Minimised
                              : isMaximized() ? WindowState::Maximised
                                              : WindowState::Normal;
    // The outer rectangle is saved, the same one that RestorePlacement later hands to placeFrame.
    upgrader::WritePlacement(m_wizard->ini(), kWindowName, state,
                             upgrader::forms::FrameInTwips(this));
}
