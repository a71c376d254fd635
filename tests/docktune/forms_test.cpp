// The forms under Qt's offscreen platform, with the simulator's Legacy Dockwell on the
// in-memory line: control names, captions, lists and defaults, the command-line runs, the
// log list and the end of the program. With VELTRIX_SCREENSHOT_DIR set, the forms are saved
// there as pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <cstdlib>
#include <set>

#include "docktune/DockwellBench.h"
#include "docktune/core/CommandLine.h"
#include "docktune/forms/frmMain.h"
#include "docktune/forms/frmPleaseWait.h"

using namespace docktune;
using namespace docktune::test;

namespace {

// Makes one QApplication on the first call and returns it on every later call. QT_QPA_PLATFORM is
// set to offscreen only when it is not already set. argc and argv are static because Qt requires
// them to stay valid for the application's lifetime.
QApplication& app() {
    static int argc = 1;
    static char name[] = "docktune_forms_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Names of the top-level windows that were shown.
class ShowWatcher : public QObject {
public:
    // Installing the filter on the application lets it see events of every object.
    ShowWatcher() { app().installEventFilter(this); }
    ~ShowWatcher() override { app().removeEventFilter(this); }
    std::set<QString> shown;

protected:
    // Records the object name of each widget that is a window when it is shown; returning false
    // lets the event go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown.insert(watched->objectName());
        return false;
    }
};

// Pairs a DockwellBench with a frmMain whose StartOptions point at the bench's line provider, so
// the form talks to the simulated cradle. device is optional, and lineClock is passed to the
// bench.
struct FormBench {
    explicit FormBench(emu::CradleConfig config, std::string device = {},
                       platform::Clock* lineClock = nullptr)
        : line(config, lineClock) {
        // Called first so that the QApplication exists before any widget is made.
        app();
        StartOptions o;
        o.provider = &line.line.provider();
        o.device = std::move(device);
        form = std::make_unique<frmMain>(o);
    }
    template <typename T>
    T* child(const char* name) {
        return form->findChild<T*>(name);
    }
    // Runs the command line and waits until its operation has ended.
    bool load(const char* commandLine) {
        // wait returns false if operationFinished does not come within 10 s.
        QSignalSpy finished(form.get(), &frmMain::operationFinished);
        form->Form_Load(ParseCommandLine(commandLine).tokens);
        return finished.wait(10000);
    }
    QStringList logLines() {
        QStringList out;
        auto* log = child<QListWidget>("Log");
        for (int i = 0; i < log->count(); ++i) out << log->item(i)->text();
        return out;
    }

    DockwellBench line;
    std::unique_ptr<frmMain> form;
};

// Grabs the widget every time and checks the picture is not empty, but writes a file only when
// VELTRIX_SCREENSHOT_DIR is set.
void saveScreenshot(QWidget* w, const char* file) {
    const char* dir = std::getenv("VELTRIX_SCREENSHOT_DIR");
    const QPixmap picture = w->grab();
    EXPECT_FALSE(picture.isNull());
    if (dir) {
        EXPECT_TRUE(picture.save(QString(dir) + "/" + file)) << file;
    }
}

}  // namespace

TEST(DocktuneForms, MainFormHasItsControlsCaptionsAndDefaults) {
    FormBench b(legacyAt(9600));
    // Form_Load with no tokens shows the main form with its defaults.
    b.form->Form_Load({});
    EXPECT_TRUE(b.form->isVisible());
    EXPECT_EQ(b.form->objectName(), "frmMain");
    EXPECT_EQ(b.form->windowTitle(), "Dockwell Configuration");

    const std::pair<const char*, const char*> frames[] = {
        {"Frame1", "Select Baud Rate"}, {"Frame2", "Comm Port"}, {"Status", "Status"}};
    for (auto [name, title] : frames) {
        auto* frame = b.child<QGroupBox>(name);
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_EQ(frame->title(), title);
    }
    const std::pair<const char*, const char*> buttons[] = {
        {"Command1", "Diagnostic"}, {"Command3", "Set Baud Rate"}, {"Command2", "Exit"}};
    for (auto [name, caption] : buttons) {
        auto* button = b.child<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), caption);
    }

    auto* combo = b.child<QComboBox>("Combo1");
    ASSERT_NE(combo, nullptr);
    QStringList rates;
    for (int i = 0; i < combo->count(); ++i) rates << combo->itemText(i);
    EXPECT_EQ(rates,
              QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    // Index 3 is 9600, the default rate.
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(combo->parent(), b.child<QGroupBox>("Frame1"));

    // Four buttons named Option1(0) to Option1(3), labelled COM 1 to COM 4 and kept in Frame2;
    // only the first starts checked.
    for (int i = 0; i < 4; ++i) {
        auto* option = b.child<QRadioButton>(QString("Option1(%1)").arg(i).toUtf8());
        ASSERT_NE(option, nullptr) << i;
        EXPECT_EQ(option->text(), QString("COM %1").arg(i + 1));
        EXPECT_EQ(option->isChecked(), i == 0);
        EXPECT_EQ(option->parent(), b.child<QGroupBox>("Frame2"));
    }
    EXPECT_EQ(b.child<QListWidget>("Log")->parent(), b.child<QGroupBox>("Status"));
    // The version label must read "Build" followed by digits in groups of 2, 3 and 3.
    EXPECT_TRUE(QRegularExpression("^Build \\d{2}\\.\\d{3}\\.\\d{3}$")
                    .match(b.child<QLabel>("lblVersion")->text())
                    .hasMatch())
        << b.child<QLabel>("lblVersion")->text().toStdString();
    // With no device given, the device label stays hidden.
    EXPECT_FALSE(b.child<QLabel>("lblDevice")->isVisible());

    // Centred on the screen at load.
    const QRect screen = b.form->screen()->geometry();
    const QRect frame = b.form->frameGeometry();
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 1);
    EXPECT_EQ(b.form->Comm1().PortNumber(), 1);
}

TEST(DocktuneForms, PortButtonsSetThePortNumber) {
    // The device comes through StartOptions, not the command line.
    FormBench b(legacyAt(9600), "/dev/ttyUSB7");
    b.form->Form_Load({});
    // A device from the command line: no COM button stands for it.
    EXPECT_TRUE(b.child<QLabel>("lblDevice")->isVisible());
    EXPECT_EQ(b.child<QLabel>("lblDevice")->text(), "Device: /dev/ttyUSB7");
    EXPECT_FALSE(b.child<QRadioButton>("Option1(0)")->isChecked());
    // Clicking the button at index 2 gives port 3, named COM3, and hides the device label again.
    b.child<QRadioButton>("Option1(2)")->click();
    EXPECT_EQ(b.form->Comm1().PortNumber(), 3);
    EXPECT_EQ(b.form->Comm1().PortName(), "COM3");
    EXPECT_FALSE(b.child<QLabel>("lblDevice")->isVisible());
}

TEST(DocktuneForms, PortAndRateOnTheCommandLineRunInTheMainFormWhichStaysOpen) {
    FormBench b(legacyAt(38400));
    // Created before the load so that it sees every window shown during the run.
    ShowWatcher watcher;
    QSignalSpy ended(b.form.get(), &frmMain::programEnded);
    ASSERT_TRUE(b.load("-c2 -b57600"));
    // Lets queued updates from the operation reach the widgets before the checks.
    QApplication::processEvents();

    EXPECT_TRUE(b.form->isVisible());
    EXPECT_EQ(watcher.shown, std::set<QString>{"frmMain"});
    EXPECT_EQ(ended.count(), 0);
    // -c2 checks the button at index 1, and 57600 sets the combo to index 6.
    EXPECT_TRUE(b.child<QRadioButton>("Option1(1)")->isChecked());
    EXPECT_EQ(b.child<QComboBox>("Combo1")->currentIndex(), 6);
    EXPECT_EQ(b.form->Comm1().PortNumber(), 2);
    const QStringList log = b.logLines();
    EXPECT_TRUE(log.contains("Starting Diagnostic"));
    EXPECT_TRUE(log.contains("    Setting Dockwell to 57600"));
    EXPECT_EQ(log.last(), "Configuration complete");
    EXPECT_EQ(b.line.cradle->cradleRate(), 57600);
    EXPECT_TRUE(b.child<QPushButton>("Command1")->isEnabled());
    saveScreenshot(b.form.get(), "docktune-main.png");

    // Exit ends the program; the change asked for was confirmed.
    b.child<QPushButton>("Command2")->click();
    ASSERT_EQ(ended.count(), 1);
    // The first argument of programEnded is the exit code.
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(b.form->isVisible());
}

TEST(DocktuneForms, SilentRunShowsOnlyThePleaseWaitWindowAndEndsTheProgram) {
    FormBench b(legacyAt(9600));
    ShowWatcher watcher;
    QSignalSpy ended(b.form.get(), &frmMain::programEnded);
    ASSERT_TRUE(b.load("-i -b115200 -c1"));
    QApplication::processEvents();

    EXPECT_EQ(watcher.shown, std::set<QString>{"frmPleaseWait"});
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(b.form->isVisible());
    // After a successful silent run both windows end hidden.
    EXPECT_FALSE(b.form->PleaseWait()->isVisible());
    EXPECT_EQ(b.line.cradle->cradleRate(), 115200);
}

TEST(DocktuneForms, SilentRunThatFailsOpensTheMainFormWithTheLog) {
    FormBench b(noCradle());
    QSignalSpy ended(b.form.get(), &frmMain::programEnded);
    // Without -c the default port is used and no cradle answers.
    ASSERT_TRUE(b.load("-i -b115200"));
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(b.form->isVisible());
    EXPECT_FALSE(b.form->PleaseWait()->isVisible());
    EXPECT_TRUE(b.logLines().contains("Dockwell not found, Check Cables"));

    // Closing the window now ends the program with the failure.
    b.form->close();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 1);
}

TEST(DocktuneForms, ADeviceInThePortSwitchIsShownInPlaceOfThePortButtons) {
    FormBench b(legacyAt(38400));
    // The later -cttyUSB0 overrides -c2, so no port button stays checked.
    ASSERT_TRUE(b.load("-c2 -cttyUSB0 -b57600"));
    QApplication::processEvents();
    auto* device = b.child<QLabel>("lblDevice");
    EXPECT_TRUE(device->isVisible());
    EXPECT_EQ(device->text(), "Device: ttyUSB0");
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(b.child<QRadioButton>(QString("Option1(%1)").arg(i).toLatin1())->isChecked());
    EXPECT_EQ(b.form->Comm1().DevicePath(), "/dev/ttyUSB0");
    EXPECT_EQ(b.line.cradle->cradleRate(), 57600);

    // A port switch that names no port: the log says so and nothing reaches the cradle.
    FormBench refused(legacyAt(38400));
    ASSERT_TRUE(refused.load("-c2 -b57600 -cX"));
    QApplication::processEvents();
    EXPECT_TRUE(refused.form->isVisible());
    const QStringList log = refused.logLines();
    // Two lines, as in the command-line test: the failure, then the switch quoted; the cradle
    // keeps 38400.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "    Unable to Initialize Comm Port");
    EXPECT_TRUE(log[1].contains("-cX")) << log[1].toStdString();
    EXPECT_EQ(refused.line.cradle->cradleRate(), 38400);
}

TEST(DocktuneForms, PleaseWaitWindowHasItsCaptionAndLabels) {
    app();
    frmPleaseWait wait;
    EXPECT_EQ(wait.windowTitle(), "Dockwell Configuration");
    EXPECT_EQ(wait.findChild<QLabel*>("Label1")->text(), "Configuring Dockwell ");
    EXPECT_EQ(wait.findChild<QLabel*>("Label2")->text(), "Please Wait...");
    // The wait window is flagged to stay above other windows.
    EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    wait.show();
    const QRect screen = wait.screen()->geometry();
    EXPECT_NEAR(wait.frameGeometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(wait.frameGeometry().center().y(), screen.center().y(), 1);
    saveScreenshot(&wait, "docktune-please-wait.png");
}

TEST(DocktuneForms, SearchRunsWhileTheWindowKeepsWorkingAndTheLogFollowsItsEnd) {
    FormBench b(noCradle());
    b.form->Form_Load({});
    auto* log = b.child<QListWidget>("Log");
    // Forty extra lines give the list's scroll bar a range, so following the end can be checked.
    for (int i = 0; i < 40; ++i) log->addItem(QString("line %1").arg(i));
    QSignalSpy finished(b.form.get(), &frmMain::operationFinished);
    b.child<QPushButton>("Command1")->click();
    // The search is on the worker: the window is back at once, its controls held.
    EXPECT_TRUE(b.form->Busy());
    EXPECT_FALSE(b.child<QPushButton>("Command1")->isEnabled());
    EXPECT_FALSE(b.child<QComboBox>("Combo1")->isEnabled());
    // Exit stays enabled while the search runs, so the program can be ended mid-search.
    EXPECT_TRUE(b.child<QPushButton>("Command2")->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    QApplication::processEvents();
    EXPECT_EQ(log->item(log->count() - 1)->text(), "Diagnostic complete");
    // After the operation the list is scrolled to its last line.
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(b.child<QPushButton>("Command1")->isEnabled());
}

TEST(DocktuneForms, ExitDuringASearchEndsIt) {
    // Real time here, so that the search is surely still running when Exit is clicked.
    FormBench b(noCradle(), {}, &platform::systemClock());
    b.form->Form_Load({});
    QSignalSpy ended(b.form.get(), &frmMain::programEnded);
    platform::Stopwatch watch;
    b.child<QPushButton>("Command1")->click();
    EXPECT_TRUE(b.form->Busy());
    b.child<QPushButton>("Command2")->click();
    // Exit returns within a second of real time, ending the search and closing the line.
    EXPECT_LT(watch.elapsedSeconds(), 1.0);
    EXPECT_FALSE(b.form->Busy());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(b.line.line.isOpen());
    QApplication::processEvents();
    // The stopped search never reaches its end line.
    EXPECT_FALSE(b.logLines().contains("Diagnostic complete"));
}
