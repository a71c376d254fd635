// The wizard's windows on Qt without a display: controls, dialogs, placement, notes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <functional>
#include <thread>

#include "ReleaseFolder.h"
#include "support/QtApp.h"
#include "support/UserInput.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/forms/RadioChoice.h"
#include "upgrader/forms/frmConfig.h"
#include "upgrader/forms/frmMain.h"
#include "upgrader/forms/frmSelVeltrix.h"

using namespace upgradertest;

namespace {

using testsupport::waitUntil;

// Acts on the next modal window once it is up (from inside its own event loop).
void whenModal(std::function<void(QWidget*)> act) {
    // Uses a self-owned heap timer that polls every 5 ms, because the modal's own exec() blocks
    // the caller. The timer's ticks arrive from inside the modal's nested event loop. Once any
    // modal widget is active, it stops and schedules its own deletion before acting, so `act` runs
    // at most once. It must be armed before the call that opens the modal.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Filled in by answerBox. `seen` stays false when no message box was answered, which the tests
// assert on before reading title or text.
struct SeenBox {
    QString title;
    QString text;
    bool seen = false;
};

// Closes the next message box with `button`, noting what it said.
void answerBox(SeenBox& box, QMessageBox::StandardButton button = QMessageBox::Ok) {
    // `box` is captured by reference, so it must outlive the timer. The timer has already stopped
    // when a modal that is not a QMessageBox comes up, so such a modal ends the wait without any
    // answer.
    whenModal([&box, button](QWidget* w) {
        auto* mb = qobject_cast<QMessageBox*>(w);
        if (!mb) return;
        box = {mb->windowTitle(), mb->text(), true};
        mb->button(button)->click();
    });
}

// Each test gets its own fresh copy of the sample release. The plain SpawnLauncher really runs the
// recording scripts, so every started step shows up in release.runs().
class FormsTest : public ::testing::Test {
protected:
    // The startup commands are awaited as two recorded runs. That is why the tests read runs()[2]
    // as the first program started by a step. RestorePlacement follows show() so the stored
    // position is applied to a shown window.
    frmMain& open(std::vector<std::string> argv = {"upgrader"}) {
        main = std::make_unique<frmMain>(launcher, release.root(), release.ini());
        EXPECT_TRUE(main->Form_Load(argv));
        main->show();
        main->RestorePlacement();
        EXPECT_TRUE(release.waitForRuns(2));
        return *main;
    }
    // Closing the window is what writes its placement into the INI file. Opening again then reads
    // that placement back, so the order close, reset, open matters.
    void reopen() {
        main->close();
        main.reset();
        open();
    }
    // Converts twips (1440 per inch) to pixels with the primary screen's logical DPI. For example,
    // at 96 dpi each pixel is 15 twips, so a width of 5445 becomes 363 px and a height of 4755
    // becomes 317 px.
    QRect expectedPixels(double left, double top, double width, double height) const {
        const QScreen* s = QGuiApplication::primaryScreen();
        const double x = 1440.0 / s->logicalDotsPerInchX(), y = 1440.0 / s->logicalDotsPerInchY();
        return QRect(std::lround(left / x), std::lround(top / y), std::lround(width / x),
                     std::lround(height / y));
    }

    // Declared before `main`, so the release folder exists before the window is built and is
    // removed only after it.
    ReleaseFolder release;
    upgrader::SpawnLauncher launcher;
    std::unique_ptr<frmMain> main;
};

TEST_F(FormsTest, MainWindowHasItsControlsUnderTheirNames) {
    // An empty caption for bstep3 is what makes Frame3 the one hidden frame checked below.
    release.set("Buttons", "bstep3", "");
    auto& w = open();
    EXPECT_EQ(w.objectName(), "frmMain");
    EXPECT_EQ(w.windowTitle(), "Veltrix Upgrade Wizard - Sample Release");
    for (int i = 1; i <= 5; ++i) {
        const QString n = QString::number(i);
        auto* frame = w.findChild<QGroupBox*>("Frame" + n);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->title(), "Step " + n);
        EXPECT_EQ(frame->isVisible(), i != 3);
        auto* button = frame->findChild<QPushButton*>("Command" + n);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_EQ(w.findChild<QPushButton*>("Command2")->text(), "Boot Loader");
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame7")->title(), "Details");
    EXPECT_EQ(w.findChild<QLabel*>("More")->text(), "- More -");
    EXPECT_EQ(w.findChild<QPushButton*>("Command7")->text(), "Back");
    EXPECT_FALSE(w.findChild<QPushButton*>("Command7")->isEnabled());
    EXPECT_EQ(w.findChild<QPushButton*>("Command8")->text(), "Start");
    const QString details = w.findChild<QPlainTextEdit*>("Details")->toPlainText();
    EXPECT_TRUE(details.startsWith("Welcome to the Veltrix Upgrade Wizard.\n\n"))
        << details.toStdString();
    EXPECT_FALSE(details.contains('\r'));
    // Every step button starts disabled. The first Start click turns into Next Step and enables
    // Back and step 1 only.
    w.Command8()->click();
    EXPECT_EQ(w.Command8()->text(), "Next Step");
    EXPECT_TRUE(w.Command7()->isEnabled());
    EXPECT_TRUE(w.Command(1)->isEnabled());
}

TEST_F(FormsTest, PortDialogRoundTripStartsTheCradleToolWithTheChoice) {
    // Stored port 3 is expected on the third Comm choice (index 2, "COM3"), and 38400 on the
    // second Baud choice.
    release.set("Program", "CommPort", "3");
    release.set("Program", "baud", "38400");
    auto& w = open();
    w.Command8()->click();
    bool checked = false;
    // Armed before Command(1) is clicked, because that click opens the port dialog modally and
    // does not return until the dialog closes.
    whenModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmConfig*>(modal);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QGroupBox*>("Frame1")->title(), "Select Comm Port");
        EXPECT_EQ(d->findChild<QGroupBox*>("Frame2")->title(), "Select Baud Rate");
        EXPECT_EQ(d->findChildren<QRadioButton*>("Comm").size(), 4);
        EXPECT_EQ(d->Comm(2)->text(), "COM3");
        checked =
            d->Comm(2)->isChecked() && d->Baud(1)->isChecked() && d->Baud(1)->text() == "38400";
        d->Command1()->click();
    });
    w.Command(1)->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(release.get("Program", "CommPort"), "3");
    EXPECT_EQ(release.get("Program", "Baud"), "38400");
    ASSERT_TRUE(release.waitForRuns(3));
    // The choice passes through to docktune as -b and -c, after -i.
    EXPECT_EQ(release.runs()[2],
              (Args{(release.base() / "utils/docktune").string(), "-i", "-b38400", "-c3"}));
}

TEST_F(FormsTest, PortDialogKeepsAStoredDevice) {
    // A stored device path gets its own Device choice, checked instead of any COM choice. It
    // reaches docktune unchanged after -c.
    release.set("Program", "CommPort", "/dev/ttyUSB0");
    auto& w = open();
    w.Command8()->click();
    bool shown = false;
    whenModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmConfig*>(modal);
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->Device());
        shown = d->Device()->text() == "/dev/ttyUSB0" && d->Device()->isChecked() &&
                !d->Comm(0)->isChecked();
        d->Command1()->click();
    });
    w.Command(1)->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(release.get("Program", "CommPort"), "/dev/ttyUSB0");
    ASSERT_TRUE(release.waitForRuns(3));
    EXPECT_EQ(release.runs()[2].back(), "-c/dev/ttyUSB0");
}

TEST_F(FormsTest, DebugShowsTheStepOneCommandInsteadOfStartingIt) {
    auto& w = open({"upgrader", "-d"});
    w.Command8()->click();
    SeenBox box;
    whenModal([&](QWidget* modal) {
        auto* d = qobject_cast<frmConfig*>(modal);
        ASSERT_TRUE(d);
        // Choosing Comm(1) and Baud(0) should yield -c2 and -b9600 in the command shown.
        d->Comm(1)->setChecked(true);
        d->Baud(0)->setChecked(true);
        // Armed inside the dialog's callback so it catches the message box that comes up only
        // after Command1 is clicked.
        answerBox(box);
        d->Command1()->click();
    });
    w.Command(1)->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text.toStdString(),
              (release.base() / "utils/docktune").string() + " -i -b9600 -c2");
    // After the pause only the two startup runs exist, so the debug switch showed the command
    // without starting docktune.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(release.runs().size(), 2u);
}

TEST_F(FormsTest, ProductDialogOffersProductsWithImagesAndSendsTheChosenOne) {
    auto& w = open();
    frmSelVeltrix d(w.wizard(), &w);
    EXPECT_EQ(d.findChild<QGroupBox*>("Frame2")->title(), "Select Product");
    EXPECT_EQ(d.findChildren<QRadioButton*>("Veltrix").size(), 10);
    // Of the ten product choices only the first six are visible, and products 4 and 5 are
    // disabled. The first one is checked by default, and its image, abios.rom, is the last
    // argument of the third run.
    const bool enabled[] = {true, true, true, true, false, false};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.Veltrix(i)->isVisibleTo(&d), i < 6) << i;
        EXPECT_EQ(d.Veltrix(i)->isEnabled(), i < 6 && enabled[i]) << i;
    }
    EXPECT_EQ(d.Veltrix(4)->text(), "Image Capture Alphanumeric Veltrix");
    EXPECT_TRUE(d.Veltrix(0)->isChecked());
    d.Command1()->click();
    ASSERT_TRUE(release.waitForRuns(3));
    EXPECT_EQ(release.runs()[2].back(), (release.base() / "romimage/abios.rom").string());
}

TEST_F(FormsTest, RadioChoiceIsModelessAndClosingWithoutChoiceMeansProxim) {
    auto& w = open();
    // Start plus four Next Step clicks reach step 5, which opens the radio window without
    // blocking.
    for (int i = 0; i < 5; ++i) w.Command8()->click();
    RadioChoice* r = w.radioChoice();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isVisible());
    EXPECT_FALSE(r->isModal());
    EXPECT_EQ(r->windowTitle(), "Form1");
    EXPECT_EQ(r->findChild<QLabel*>("lblCaption")->text(),
              "Select the Radiio type you have in your Veltrix 5100 RF.");
    EXPECT_EQ(r->findChild<QRadioButton*>("optProxim")->text(), "Proxim Radio WLIF");
    EXPECT_EQ(r->findChild<QRadioButton*>("optCisco")->text(), "Cisco Radio 802.11b");
    EXPECT_FALSE(r->optProxim()->isChecked() || r->optCisco()->isChecked());
    // Centred over the main window.
    EXPECT_NEAR(r->frameGeometry().center().x(), w.frameGeometry().center().x(), 1);
    EXPECT_NEAR(r->frameGeometry().center().y(), w.frameGeometry().center().y(), 1);

    SeenBox box;
    answerBox(box);
    // Save with nothing chosen shows a message box and leaves the window open.
    r->cmdSave()->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Select Radio Type Please");
    EXPECT_EQ(box.text, "You need to select a radio type");
    EXPECT_TRUE(r->isVisible());

    r->optCisco()->setChecked(true);
    r->cmdSave()->click();
    EXPECT_TRUE(waitUntil([&] { return !w.radioChoice(); }));
    EXPECT_EQ(w.wizard().radio(), upgrader::RadioType::Cisco);

    // Back then Next reopens the window with nothing checked. Closing it by the close box then
    // falls back to Proxim.
    w.Command7()->click();
    w.Command8()->click();
    r = w.radioChoice();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->optCisco()->isChecked());
    r->close();  // the close box, nothing selected
    EXPECT_TRUE(waitUntil([&] { return !w.radioChoice(); }));
    EXPECT_EQ(w.wizard().radio(), upgrader::RadioType::Proxim);
}

TEST_F(FormsTest, FirstStartIsCentredAndAMaximisedCloseKeepsTheNormalPlace) {
    auto& w = open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect want = expectedPixels(0, 0, 5445, 4755);
    EXPECT_NEAR(w.frameGeometry().width(), want.width(), 1);
    EXPECT_NEAR(w.frameGeometry().height(), want.height(), 1);
    EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(w.frameGeometry().center().y(), screen.center().y(), 1);

    w.move(40, 30);
    w.close();
    // Sizes are stored in twips, and state 0 means normal. The left edge is also stored in twips:
    // 40 px at 96 dpi is stored as 600.
    EXPECT_EQ(release.get("Position", "frmMainWidth"), "5445");
    EXPECT_EQ(release.get("Position", "frmMainHeight"), "4755");
    EXPECT_EQ(release.get("Position", "frmMainWindowState"), "0");
    const std::string left = release.get("Position", "frmMainLeft");
    EXPECT_EQ(left, std::to_string(std::lround(
                        40 * 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchX())));

    main.reset();
    open();
    EXPECT_EQ(main->frameGeometry().topLeft(), QPoint(40, 30));
    // A maximised close stores state 2 but keeps the earlier normal left position.
    main->showMaximized();
    reopen();
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(release.get("Position", "frmMainWindowState"), "2");
    EXPECT_EQ(release.get("Position", "frmMainLeft"), left);
}

TEST_F(FormsTest, AFailedProgramIsNotedBesideItsStep) {
    auto& w = open();
    // Exit code 1 from step 2's sendra is expected as "Transfer failed (code 1)". A style sheet
    // with a colour marks the failure.
    release.setExitCode("sendra", 1);
    w.Command8()->click();
    w.Command8()->click();
    w.Command(2)->click();
    QLabel* note = w.Status(2);
    EXPECT_EQ(note->objectName(), "lblStatus2");
    ASSERT_TRUE(waitUntil([&] { return note->text().contains("failed"); }));
    EXPECT_EQ(note->text(), "Transfer failed (code 1)");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->styleSheet().contains("color"));
    // Nothing modal stood in the way.
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Enter on a focused step button starts the step, as Space and a click do; the window is
// no dialog, so the button would not hear of Enter by itself.
TEST_F(FormsTest, EnterOnAFocusedStepButtonStartsTheStep) {
    auto& w = open();
    ASSERT_TRUE(testsupport::activate(&w));
    release.setExitCode("sendra", 1);
    testsupport::click(w.Command8());
    testsupport::click(w.Command8());
    QPushButton* step = w.Command(2);
    ASSERT_TRUE(step->isEnabled());
    // At most twelve Tab presses reach the step button. The assertion after the loop catches a
    // focus chain that never gets there.
    for (int tab = 0; tab < 12 && QApplication::focusWidget() != step; ++tab)
        testsupport::pressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), step);
    testsupport::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.Status(2)->text().contains("failed"); }))
        << w.Status(2)->text().toStdString();
    EXPECT_EQ(w.Status(2)->text(), "Transfer failed (code 1)");
}

// Pictures of every window for the documentation (VELTRIX_SCREENSHOT_DIR), or a temporary
// folder when it is not set.
TEST_F(FormsTest, ScreenshotOfEachWindow) {
    const char* env = std::getenv("VELTRIX_SCREENSHOT_DIR");
    testsupport::TempDir scratch;
    const std::filesystem::path out = env ? std::filesystem::path(env) : scratch.path();
    auto& w = open();
    // Exit code 3 puts "code" into step 2's note before the picture is taken.
    release.setExitCode("sendra", 3);
    w.Command8()->click();
    w.Command8()->click();
    w.Command(2)->click();
    ASSERT_TRUE(waitUntil([&] { return w.Status(2)->text().contains("code"); }));
    const auto save = [&](QWidget* widget, const char* name) {
        const QPixmap shot = widget->grab();
        EXPECT_FALSE(shot.isNull()) << name;
        EXPECT_TRUE(shot.save(QString::fromStdString((out / name).string()))) << name;
    };
    save(&w, "upgrader-main.png");
    frmConfig config(w.wizard(), &w);
    config.show();
    save(&config, "upgrader-port.png");
    frmSelVeltrix product(w.wizard(), &w);
    product.show();
    save(&product, "upgrader-product.png");
    // From step 2, three more Next Step clicks reach step 5, whose radio window is photographed
    // last.
    for (int i = 0; i < 3; ++i) w.Command8()->click();
    ASSERT_TRUE(w.radioChoice());
    save(w.radioChoice(), "upgrader-radio.png");
}

}  // namespace
