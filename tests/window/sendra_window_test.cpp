// The main window in the test's own process (Qt offscreen), against veltrix-sim where a
// port is needed: the locks, a missing port, the overwrite question, the tiny window and
// the worker's messages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>

#include "sendra/ForwardedCommandLine.h"
#include "sendra/SendraApp.h"
#include "sendra/SettingsStore.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/IndicatorLamp.h"
#include "sendra/ui/ProgressStatusBar.h"
#include "sendra/window/DroppedPath.h"
#include "sendra/window/OverwriteDlg.h"
#include "sendra/window/PendingNotice.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/window/XferEvent.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/XferResults.h"
#include "sim/SimProcess.h"
#include "support/QtWindowTest.h"
#include "support/WindowRig.h"

namespace {

using sendra::CSendraDlg;
using simtest::readFile;
using simtest::SimProcess;
using simtest::TempDir;
using simtest::writeFile;

const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtOffscreenEnvironment);

using testsupport::RecordingBoxes;

// The configuration sheet's hook, counted.
class CountingDlg : public CSendraDlg {
public:
    using CSendraDlg::CSendraDlg;
    void OnConfig() override { ++configOpened; }
    int configOpened = 0;
};

class SendraWindow : public ::testing::Test, protected testsupport::WindowRig<CountingDlg> {};

TEST_F(SendraWindow, AllThreeLocksKeepConfigurationAbortAndExitFromTheUser) {
    startSim();
    CountingDlg& w = open({"-c", url, "-s7"});
    ASSERT_TRUE(waitForIdleWithCradle());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child<QPushButton>(CSendraDlg::ID_SEND)->isEnabled(); }));
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_CONFIGURATION)->isVisible());
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_ABORT)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(CSendraDlg::ID_EXIT)->isEnabled());
    EXPECT_FALSE(child<QWidget>(CSendraDlg::IDC_PORT_STATUS)->isEnabled());

    QTest::keyClick(&w, Qt::Key_F9);
    w.OnCommand(CSendraDlg::ID_CONFIGURATION);
    EXPECT_EQ(w.configOpened, 0);
    w.OnCommand(CSendraDlg::ID_EXIT);
    QTest::keyClick(&w, Qt::Key_Return);
    w.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);
}

TEST_F(SendraWindow, WithoutLocksF9OpensTheConfigurationAndExitEndsWithTwo) {
    startSim();
    CountingDlg& w = open({"-c", url});
    ASSERT_TRUE(waitForIdleWithCradle());
    EXPECT_TRUE(child<QPushButton>(CSendraDlg::ID_CONFIGURATION)->isVisible());
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(w.configOpened, 1);
    w.OnCommand(CSendraDlg::ID_EXIT);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), 2);
}

// The configuration opens from every way the window offers, on a healthy port; the
// no-configuration lock (-s1) keeps each of them shut.
class SendraWindowConfiguration : public SendraWindow {
protected:
    void openEveryWay(bool locked) {
        startSim();
        std::vector<std::string> args{"-c", url};
        if (locked) args.push_back("-s1");
        CountingDlg& w = open(args);
        ASSERT_TRUE(waitForIdleWithCradle());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return child<QPushButton>(CSendraDlg::ID_SEND)->isEnabled(); }));
        const int expected = locked ? 0 : 1;

        child<QPushButton>(CSendraDlg::ID_CONFIGURATION)->click();
        EXPECT_EQ(w.configOpened, expected) << "Configuration button";

        // The entry of the context menu, chosen while the menu is open.
        bool menuSeen = false;
        bool entryThere = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            menuSeen = menu != nullptr;
            if (!menu) return;
            auto* entry = menu->findChild<QAction*>(QString::number(CSendraDlg::ID_CONFIGURATION));
            entryThere = entry != nullptr && entry->isEnabled();
            if (entry) entry->trigger();
            menu->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10),
                                    w.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&w, &menuEvent);
        EXPECT_TRUE(menuSeen);
        EXPECT_EQ(entryThere, !locked);
        EXPECT_EQ(w.configOpened, 2 * expected) << "context menu";

        // A click on the port label of a working port opens it too.
        auto* label = child<sendra::CFlashingLabel>(CSendraDlg::IDC_PORT_STATUS);
        QTest::mouseClick(label, Qt::LeftButton);
        w.OnCommand(CSendraDlg::IDC_PORT_STATUS);
        EXPECT_EQ(w.configOpened, 4 * expected) << "port label";
        EXPECT_EQ(w.State(), CSendraDlg::STATE_IDLE);
    }
};

TEST_F(SendraWindowConfiguration, ButtonContextMenuAndHealthyPortLabelOpenIt) {
    openEveryWay(false);
}

TEST_F(SendraWindowConfiguration, TheNoConfigurationLockKeepsEveryWayShut) {
    openEveryWay(true);
}

// A window told to end (a forwarded -e) or closed by the user takes no more files: they
// would be lost with it. The second start hears so and does the work itself.
TEST_F(SendraWindow, AClosingWindowRefusesHandedOverFiles) {
    const std::string file = dir / "late.txt";
    writeFile(file, {'x'});
    for (const bool userClosed : {false, true}) {
        SCOPED_TRACE(userClosed ? "user closed" : "forwarded end");
        CountingDlg& w = open({"-c", dir / "ttyNOWHERE"});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_PORT_FAILED; }, 10000));
        const std::string self = dir / "sendra";
        if (userClosed) {
            w.close();
        } else {
            EXPECT_EQ(w.OnCopyData(sendra::kForwardedCommandLineId,
                                   sendra::BuildForwardedRecord({self, "-e"})),
                      1);
        }
        EXPECT_EQ(w.OnCopyData(sendra::kForwardedCommandLineId,
                               sendra::BuildForwardedRecord({self, file})),
                  sendra::kCopyDataRefusedEnding);
        EXPECT_EQ(w.OnCopyData(sendra::kForwardedCommandLineId,
                               sendra::BuildForwardedRecord({self, "-F"})),
                  sendra::kCopyDataRefusedEnding);
        // Switches alone ask for nothing that could be lost: taken, as a start that only
        // opens the window (the upgrader's) expects when it races the instance's end.
        EXPECT_EQ(
            w.OnCopyData(sendra::kForwardedCommandLineId,
                         sendra::BuildForwardedRecord({self, "-L", "-d" + dir.path().string()})),
            1);
        EXPECT_TRUE(app->CommandLine().files.IsEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
        window.reset();
    }
}

TEST_F(SendraWindow, AMissingPortFlashesPortUnavailableAndAClickRetries) {
    CountingDlg& w = open({"-c", dir / "ttyNOWHERE"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_PORT_FAILED; }, 10000));
    auto* label = child<sendra::CFlashingLabel>(CSendraDlg::IDC_PORT_STATUS);
    EXPECT_EQ(label->GetText(), QStringLiteral("Port unavailable"));
    EXPECT_TRUE(label->IsFlashing());
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Beside it the status line says which port and why, and keeps saying it once the
    // worker's start-up command has reported.
    QTest::qWait(300);
    EXPECT_EQ(child<sendra::CProgressStatusBar>(CSendraDlg::IDC_PROGRESS)->GetWindowText(),
              QString::fromStdString("Port " + (dir / "ttyNOWHERE") +
                                     ": no such device (ENOENT, ENODEV)."));

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(w.State(), CSendraDlg::STATE_SETUP);
    EXPECT_EQ(w.configOpened, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2; }, 10000));
    EXPECT_EQ(w.State(), CSendraDlg::STATE_PORT_FAILED);
}

// The connection goes away in the middle of a file asked for on the command line: the box
// and the status line name the port and say why, the cradle field no longer claims a docked
// terminal, and the window closed afterwards ends with the failed request's code.
TEST_F(SendraWindow, ALostConnectionNamesThePortAndForgetsTheDockedTerminal) {
    startSim({"--pace"});
    const std::string file = dir / "big.bin";
    writeFile(file, simtest::testPattern(300000, 3));
    CountingDlg& w = open({"-c", url, file});
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_TRANSMIT, 20000));
    auto* cradle = child<QLabel>(CSendraDlg::IDC_CRADLE_STATUS);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cradle->text() == "Docked"; }, 5000));
    QTest::qWait(300);
    sim.quit();
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_IDLE, 30000));
    EXPECT_TRUE(sendra::IsPortFailure(w.LastError())) << w.LastError();
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(boxes.texts.back().find("Port " + url + ": "), std::string::npos)
        << boxes.texts.back();
    const QString status =
        child<sendra::CProgressStatusBar>(CSendraDlg::IDC_PROGRESS)->GetWindowText();
    EXPECT_TRUE(status.contains(QString::fromStdString(url))) << status.toStdString();
    EXPECT_NE(cradle->text(), "Docked");
    w.close();
    EXPECT_EQ(w.ExitCode(), 1);
}

// The window as the user meets it: the real configuration sheet and file dialogs, driven
// by clicks and keys.
class SendraWindowByHand : public ::testing::Test, protected testsupport::WindowRig<> {
protected:
    // Answers the next file dialog by typing a path into its name field and pressing Enter;
    // an empty path presses Escape. Counts the dialogs that came up.
    void answerFileDialog(const std::string& path) {
        testsupport::whenDialogOpens([this, path](QWidget& dialog) {
            ++fileDialogs;
            if (path.empty()) {
                testsupport::pressKey(Qt::Key_Escape);
                return;
            }
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            testsupport::typeInto(name, QString::fromStdString(path));
            testsupport::pressKey(Qt::Key_Return);
        });
    }
    int fileDialogs = 0;
};

// Enter presses the focused button, as Space does; only with no button focused is it the
// dialog's OK that ends the program.
TEST_F(SendraWindowByHand, EnterOnTheFocusedSendButtonOpensTheSendDialogAgain) {
    startSim();
    CSendraDlg& w = open({"-c", url});
    ASSERT_TRUE(waitForIdleWithCradle());
    auto* send = button(CSendraDlg::ID_SEND);
    ASSERT_TRUE(QTest::qWaitFor([&] { return send->isEnabled(); }));

    answerFileDialog("");
    testsupport::click(send);
    ASSERT_EQ(fileDialogs, 1);
    ASSERT_TRUE(testsupport::activate(&w));
    ASSERT_EQ(QApplication::focusWidget(), send) << "the click left the focus elsewhere";

    answerFileDialog("");
    testsupport::pressKey(Qt::Key_Return);
    EXPECT_EQ(fileDialogs, 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);
}

TEST_F(SendraWindowByHand, TabToAbortAndEnterAbortsTheTransferAndKeepsTheWindow) {
    startSim();  // the terminal waits for a file of ours: our receive waits too
    CSendraDlg& w = open({"-c", url});
    ASSERT_TRUE(waitForIdleWithCradle());
    auto* receive = button(CSendraDlg::ID_RECEIVE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receive->isEnabled(); }));
    testsupport::click(receive);
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_RECEIVE, 5000));

    auto* abort = button(CSendraDlg::ID_ABORT);
    for (int tab = 0; tab < 12 && QApplication::focusWidget() != abort; ++tab)
        testsupport::pressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), abort);
    QTest::qWait(CSendraDlg::kAbortEnterGraceMs + 100);  // a press of its own
    testsupport::pressKey(Qt::Key_Return);

    EXPECT_TRUE(waitForState(CSendraDlg::STATE_IDLE, 10000));
    EXPECT_EQ(w.LastError(), sendra::result::USER_ABORT);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);
}

// A job that starts takes the focus to Abort: the button that started it is disabled, and
// Qt would hand its focus on to the next button, Exit, whose Enter ends the program
// mid-transfer. Where Abort is locked no button keeps the focus, and Enter does nothing.
struct FocusCase {
    const char* name;
    std::vector<std::string> lock;
    bool enterAborts;
};

class JobFocus : public SendraWindowByHand, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(JobFocus, EnterDuringAReceiveAbortsInSightOrDoesNothing) {
    startSim();  // the terminal waits for a file of ours: our receive waits too
    std::vector<std::string> args{"-c", url};
    args.insert(args.end(), GetParam().lock.begin(), GetParam().lock.end());
    CSendraDlg& w = open(args);
    ASSERT_TRUE(waitForIdleWithCradle());
    auto* receive = button(CSendraDlg::ID_RECEIVE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receive->isEnabled(); }));
    testsupport::click(receive);
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_RECEIVE, 5000));

    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (GetParam().enterAborts) {
        EXPECT_EQ(focused, button(CSendraDlg::ID_ABORT));
    } else {
        EXPECT_EQ(focused, nullptr) << focused->objectName().toStdString();
    }
    // At once, the Enter is the click's double: the receive goes on.
    testsupport::pressKey(Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(w.State(), CSendraDlg::STATE_RECEIVE);
    QTest::qWait(CSendraDlg::kAbortEnterGraceMs);  // a press of its own
    testsupport::pressKey(Qt::Key_Return);
    if (GetParam().enterAborts) {
        EXPECT_TRUE(waitForState(CSendraDlg::STATE_IDLE, 10000));
        EXPECT_EQ(w.LastError(), sendra::result::USER_ABORT);
    } else {
        QTest::qWait(300);
        EXPECT_EQ(w.State(), CSendraDlg::STATE_RECEIVE);
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);
}

INSTANTIATE_TEST_SUITE_P(Locks, JobFocus,
                         ::testing::Values(FocusCase{"NoLock", {}, true},
                                           FocusCase{"AbortLocked", {"-s2"}, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Tab stops only where the user sees the focus: on the buttons, round and round.
TEST_F(SendraWindowByHand, TabVisitsEveryEnabledButtonAndNothingElse) {
    startSim();
    open({"-c", url});
    ASSERT_TRUE(waitForIdleWithCradle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(CSendraDlg::ID_SEND)->isEnabled(); }));
    int enabled = 0;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled()) ++enabled;
    std::vector<QWidget*> stops;
    for (int tab = 0; tab < 2 * enabled; ++tab) {
        testsupport::pressKey(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        auto* b = qobject_cast<QPushButton*>(now);
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled())
            << "Tab " << tab + 1 << " stopped on "
            << (now ? now->metaObject()->className() + std::string(" ") +
                          now->objectName().toStdString()
                    : std::string("nothing"));
        stops.push_back(now);
    }
    for (int i = 0; i < enabled; ++i) EXPECT_EQ(stops[i], stops[i + enabled]) << i;
}

// `sendra -c <missing port> some.file`: the set-up fails, which ends the command line's
// request. The user types the working port into the sheet and sends a file of their own:
// only that file goes, and the window stays.
TEST_F(SendraWindowByHand, AFailedPortSetUpEndsTheCommandLinesRequest) {
    const std::string theirs = dir / "some.file";
    const std::string mine = dir / "mine.txt";
    writeFile(theirs, {'c', 'l', 'i'});
    writeFile(mine, {'m', 'i', 'n', 'e'});
    CSendraDlg& w = open({"-c", dir / "ttyNOWHERE", theirs});
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_PORT_FAILED));
    startSim();

    testsupport::whenDialogOpens([&](QWidget& sheet) {
        auto* page = sheet.findChild<QWidget*>(QStringLiteral("page104"));
        ASSERT_NE(page, nullptr);
        testsupport::typeInto(page->findChild<QComboBox*>(QStringLiteral("1006")),
                              QString::fromStdString(url));
        testsupport::click(sheet.findChild<QPushButton*>(QStringLiteral("1")));
    });
    testsupport::pressKey(Qt::Key_F9);
    ASSERT_TRUE(waitForIdleWithCradle());
    EXPECT_EQ(w.Values().portName, url);

    auto* send = button(CSendraDlg::ID_SEND);
    ASSERT_TRUE(QTest::qWaitFor([&] { return send->isEnabled(); }));
    answerFileDialog(mine);
    testsupport::click(send);
    ASSERT_EQ(fileDialogs, 1);
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_TRANSMIT, 5000));
    ASSERT_TRUE(waitForState(CSendraDlg::STATE_IDLE, 30000));
    EXPECT_EQ(w.LastError(), 0u);
    QTest::qWait(200);

    EXPECT_EQ(readFile(dir / "inbox/mine.txt"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "inbox/some.file"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ExitCode(), -1);
}

// One receive of "same.txt" over an older "same.txt" in the transfer directory, the
// question answered by one button.
struct OverwriteCase {
    int button;
    bool newContent;
    bool backup;
    sendra::XferResult result;
};

class OverwriteQuestion : public SendraWindow,
                          public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestion, EachButtonDoesWhatItSays) {
    const OverwriteCase c = GetParam();
    std::filesystem::create_directories(dir / "outbox");
    std::filesystem::create_directories(dir / "xfer");
    const std::vector<std::uint8_t> fresh = simtest::testPattern(2000, 7);
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    writeFile(dir / "outbox/same.txt", fresh);
    writeFile(dir / "xfer/same.txt", old);
    startSim({"--mode", "send"});
    CountingDlg& w = open({"-c", url, "-d", dir / "xfer"});
    ASSERT_TRUE(waitForIdleWithCradle());

    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<sendra::COverwriteDlg*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            asked = true;
            dialog->findChild<QPushButton*>(QString::number(c.button))->click();
        }
    });
    answer.start(20);
    w.OnCommand(CSendraDlg::ID_RECEIVE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_RECEIVE; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_IDLE; }, 30000));
    answer.stop();

    EXPECT_TRUE(asked);
    EXPECT_EQ(w.LastError(), c.result);
    EXPECT_EQ(readFile(dir / "xfer/same.txt"), c.newContent ? fresh : old);
    bool backupFound = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "xfer")) {
        if (entry.path().filename() != "same.txt" &&
            entry.path().filename().string().rfind("same.", 0) == 0) {
            backupFound = readFile(entry.path().string()) == old;
        }
    }
    EXPECT_EQ(backupFound, c.backup);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OverwriteQuestion,
    ::testing::Values(OverwriteCase{sendra::COverwriteDlg::IDC_BACKUP, true, true, 0},
                      OverwriteCase{sendra::COverwriteDlg::IDC_OVERWRITE, true, false, 0},
                      OverwriteCase{sendra::COverwriteDlg::IDC_ABORT, false, false,
                                    sendra::result::USER_ABORT}));

// X-Modem carries no name: the window asks for the target with the save form while the
// worker waits, and the file lands where the user said.
TEST_F(SendraWindow, AnXModemReceiveAsksWhereToSaveTheFile) {
    std::filesystem::create_directories(dir / "outbox");
    std::filesystem::create_directories(dir / "xfer");
    const std::vector<std::uint8_t> data = simtest::testPattern(2048, 11);  // whole blocks
    writeFile(dir / "outbox/scan.dat", data);
    startSim({"--mode", "send", "--protocol", "xmodem"});
    CountingDlg& w = open({"-c", url, "-x", "-d", dir / "xfer"});
    ASSERT_TRUE(waitForIdleWithCradle());

    const std::string target = dir / "xfer/chosen.bin";
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            asked = true;
            dialog->selectFile(QString::fromStdString(target));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    answer.start(20);
    w.OnCommand(CSendraDlg::ID_RECEIVE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_RECEIVE; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.State() == CSendraDlg::STATE_IDLE; }, 30000));
    answer.stop();

    EXPECT_TRUE(asked);
    EXPECT_EQ(w.LastError(), 0u);
    EXPECT_EQ(readFile(target), data);
}

TEST_F(SendraWindow, TheTinyWindowTogglesCaptionsAndFrame) {
    CountingDlg& w = open({"-c", dir / "ttyNOWHERE", "-tiny"});
    auto* send = child<QPushButton>(CSendraDlg::ID_SEND);
    EXPECT_TRUE(w.IsTiny());
    EXPECT_EQ(send->text(), QStringLiteral("&Send"));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    const int tinyHeight = w.sizeHint().height();

    w.OnCommand(CSendraDlg::ID_TINY);
    EXPECT_FALSE(w.IsTiny());
    EXPECT_EQ(send->text(), QStringLiteral("&Send File"));
    EXPECT_EQ(child<QPushButton>(CSendraDlg::ID_CONTINUOUS)->text(),
              QStringLiteral("&Continuous Receive"));
    EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_GT(w.sizeHint().height(), tinyHeight);
    EXPECT_TRUE(w.isVisible());

    w.OnCommand(CSendraDlg::ID_TINY);
    EXPECT_EQ(child<QPushButton>(CSendraDlg::ID_CONTINUOUS)->text(), QStringLiteral("&C. RX"));
}

TEST_F(SendraWindow, WorkerMessagesFromAnotherThreadReachBarAndLamps) {
    CountingDlg& w = open({"-c", dir / "ttyNOWHERE", "-b", "9600"});
    auto* bar = child<sendra::CProgressStatusBar>(CSendraDlg::IDC_PROGRESS);
    auto* tx = child<sendra::CIndicatorLamp>(CSendraDlg::IDC_TX_LAMP);
    auto* dock = child<sendra::CIndicatorLamp>(CSendraDlg::IDC_DOCK_LAMP);
    std::thread worker([&] {
        w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressFileStart, 1000);
        w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressPosition, 500);
        w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressText, 0, "Xmitting a.bin (1000)");
        w.post(sendra::WM_XFER_SENT, 1024, 0);
        w.post(sendra::WM_XFER_DSR, 0x20, 0);
    });
    worker.join();
    EXPECT_EQ(bar->GetPos(), 0);  // nothing happens before the window's loop runs
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dock->State() == sendra::CIndicatorLamp::Lit; }, 2000));
    EXPECT_EQ(bar->GetPos(), 500);
    EXPECT_EQ(bar->GetUpper(), 1000);
    EXPECT_EQ(bar->GetWindowText(), QStringLiteral("Xmitting a.bin (1000)"));
    EXPECT_TRUE(tx->State() == sendra::CIndicatorLamp::Lit);
    EXPECT_EQ(sendra::CIndicatorLamp::BlinkTime(1024, 9600), 1066);
    EXPECT_EQ(sendra::CIndicatorLamp::BlinkTime(1, 115200), 100);
    EXPECT_EQ(sendra::CIndicatorLamp::BlinkTime(100000, 9600), 1100);
}

// A file of 2 GiB and more: the bar's count is not cut to an int, it draws the part done,
// and the automation's Progress says how far the transfer is.
TEST_F(SendraWindow, AFileOfMoreThanTwoGigabytesShowsItsProgress) {
    CountingDlg& w = open({"-c", dir / "ttyNOWHERE"});
    auto* bar = child<sendra::CProgressStatusBar>(CSendraDlg::IDC_PROGRESS);
    bar->resize(200, 20);
    const qint64 total = 3LL << 30;
    w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressFileStart, total);
    w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressPosition, 1024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetPos() == 1024; }, 2000));
    EXPECT_EQ(bar->GetUpper(), total);
    EXPECT_EQ(w.ProgressPercent(), 0);

    w.post(sendra::WM_XFER_PROGRESS, sendra::kProgressPosition, total / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetPos() == total / 2; }, 2000));
    EXPECT_EQ(w.ProgressPercent(), 50);
    bar->SetShowText(false);
    const QImage drawn = bar->grab().toImage();
    const int y = drawn.height() / 2;
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 4, y), bar->GetBarColor());
    EXPECT_EQ(drawn.pixelColor(drawn.width() * 3 / 4, y), bar->GetBkColor());
}

// Counts the worker messages of one kind that reach a window through its event queue.
class QueuedMessages : public QObject {
public:
    QueuedMessages(QObject* window, unsigned message) : m_message(message) {
        window->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == sendra::XferEvent::TypeId() &&
            static_cast<sendra::XferEvent*>(e)->Message().message == m_message)
            ++count;
        return false;
    }

private:
    unsigned m_message;
};

TEST_F(SendraWindow, TransmitNoticesAreFoldedAndTheLastOneStillShows) {
    using sendra::CIndicatorLamp;
    CountingDlg& w = open({"-c", dir / "ttyNOWHERE", "-b", "9600"});
    auto* tx = child<CIndicatorLamp>(CSendraDlg::IDC_TX_LAMP);
    QueuedMessages queued(&w, sendra::WM_XFER_SENT);
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) w.post(sendra::WM_XFER_SENT, 1, 0);
        w.post(sendra::WM_XFER_SENT, 512, 0);
    });
    worker.join();
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(queued.count, 1);  // a thousand writes, one wake-up of the window
    EXPECT_EQ(tx->State(), CIndicatorLamp::Lit);
    EXPECT_EQ(tx->BlinkTimer().interval(), CIndicatorLamp::BlinkTime(512, 9600));

    // A write during the hold-off queues nothing, and still reaches the lamp after it.
    w.post(sendra::WM_XFER_SENT, 1, 0);
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(queued.count, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tx->BlinkTimer().interval() == CIndicatorLamp::BlinkTime(1, 9600); }, 2000));
    EXPECT_EQ(tx->State(), CIndicatorLamp::Lit);

    // Traffic over: the lamp goes out, and the next write lights it through a new notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tx->State() == CIndicatorLamp::Dark; }, 3000));
    w.post(sendra::WM_XFER_SENT, 1, 0);
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(queued.count, 2);
    EXPECT_EQ(tx->State(), CIndicatorLamp::Lit);
}

TEST(PendingNotice, OneNoticeQueuedTheNewestCountShownNoneLost) {
    sendra::PendingNotice n;
    EXPECT_TRUE(n.Offer(10));   // idle: queue a notice
    EXPECT_FALSE(n.Offer(20));  // one is queued already
    EXPECT_EQ(n.Take(), 20u);   // the newest count
    EXPECT_FALSE(n.Offer(30));  // held off
    EXPECT_FALSE(n.Offer(40));
    EXPECT_EQ(n.Take(), 40u);   // the hold-off's end shows what came meanwhile
    EXPECT_EQ(n.Take(), std::nullopt);  // a quiet hold-off: idle
    EXPECT_EQ(n.Take(), std::nullopt);
    EXPECT_TRUE(n.Offer(50));  // so the next write queues again
    EXPECT_EQ(n.Take(), 50u);
}

TEST(DroppedPath, DesktopLinksAndSymlinksStandForTheirTargets) {
    TempDir dir;
    const std::string target = dir / "data.bin";
    writeFile(target, {1, 2, 3});
    std::filesystem::create_symlink(target, dir / "alias.bin");
    const std::string link = dir / "Data.desktop";
    const std::string text = "[Desktop Entry]\nType=Link\nName=Data\nURL=file://" + target + "\n";
    writeFile(link, std::vector<std::uint8_t>(text.begin(), text.end()));
    const std::string app = dir / "Editor.desktop";
    const std::string appText = "[Desktop Entry]\nType=Application\nExec=editor\n";
    writeFile(app, std::vector<std::uint8_t>(appText.begin(), appText.end()));

    const struct {
        std::string dropped;
        std::string expected;
    } cases[] = {
        {target, target},
        {dir / "alias.bin", target},
        {link, target},
        {app, app},  // a program's entry is a file like any other
        {dir / "gone.bin", dir / "gone.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sendra::ResolveDroppedPath(c.dropped), c.expected) << c.dropped;
}

}  // namespace
