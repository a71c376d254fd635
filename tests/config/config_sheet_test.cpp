// The configuration sheet on the real main window (Qt offscreen, no cradle: the port set-up
// fails, which is what the renewal case needs): the sheet is driven as a user drives it,
// through its controls, and OK or Cancel decides.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/Pty.h"
#include "platform/UucpLock.h"
#include "sendra/SendraApp.h"
#include "sendra/SettingsStore.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/BaudRates.h"
#include "sendra/ui/AvailComboBox.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/FolderDialog.h"
#include "sendra/window/ConfigPP.h"
#include "sendra/window/AdvancedPortDlg.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/PortPP.h"
#include "sendra/window/ProgramHelp.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/xfer/MessageBox.h"
#include "sim/SimProcess.h"
#include "support/QtWindowTest.h"
#include "support/WindowRig.h"
#include "UrlRecorder.h"

namespace {

using sendra::CConfigPS;
using sendra::CSendraDlg;
using simtest::TempDir;

const auto* const g_qt =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtOffscreenEnvironment);

using testsupport::RecordingBoxes;

constexpr const char* kLogMessage =
    "Changes for the log system will happen after the next program start.";

enum Page { kConnection, kFolders, kFiles, kLogging, kAppearance, kProtocol, kTroubleShoot };

class ConfigSheet : public ::testing::Test, protected testsupport::WindowRig<> {
protected:
    // A window on a port that does not exist: its set-up fails at once.
    CSendraDlg& open(const std::string& port = "/dev/ttyNOSUCHPORT",
                     const std::function<void(sendra::SettingsStore&)>& prepare = {}) {
        CSendraDlg& w = WindowRig::open({"-c", port, "-d", dir / "xfer"}, prepare);
        EXPECT_TRUE(waitForState(CSendraDlg::STATE_PORT_FAILED));
        return w;
    }
    // Opens the sheet as F9 does; `edit` runs on the open sheet and ends it (or not).
    bool runSheet(const std::function<void(CConfigPS&)>& edit) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* sheet = qobject_cast<CConfigPS*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            ran = true;
            edit(*sheet);
            // A case that stopped half-way leaves no sheet open behind it.
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the sheet is still open";
                sheet->reject();
            }
        });
        QTest::keyClick(window.get(), Qt::Key_F9);
        return ran;
    }
    template <typename T>
    static T* control(CConfigPS& sheet, int page, int id) {
        EXPECT_TRUE(sheet.SetActivePage(page));
        return sheet.Pages()[page]->findChild<T*>(QString::number(id));
    }
    static void ok(CConfigPS& sheet) { sheet.findChild<QPushButton*>("1")->click(); }
    static void cancel(CConfigPS& sheet) { sheet.findChild<QPushButton*>("2")->click(); }
    std::string settingsText() {
        const auto bytes = simtest::readFile(app->Settings().Path());
        return {bytes.begin(), bytes.end()};
    }
    static int rowOfCradle(sendra::CAvailComboBox* combo, int type) {
        for (int i = 0; i < combo->count(); ++i)
            if (sendra::CradleIdFromItemData(combo->GetItemData(i)) == type) return i;
        return -1;
    }

};

TEST_F(ConfigSheet, OnlyTheLogLevelChangedIsAppliedAtOnceWithoutMessage) {
    open();
    const int level = app->Log().GetMaxLevel();
    const int wanted = level == 5 ? 4 : 5;
    boxes.texts.clear();
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        control<QSpinBox>(sheet, kLogging, 1022)->setValue(wanted);
        ok(sheet);
    }));
    EXPECT_EQ(app->Log().GetMaxLevel(), wanted);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_NE(settingsText().find("LogLevel=" + std::to_string(wanted)), std::string::npos);
}

TEST_F(ConfigSheet, LogDirectoryAndEnabledFlagChangedShowTheRestartMessageOnce) {
    open();
    boxes.texts.clear();
    const std::string logDir = dir / "newlog/";
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        QCheckBox* enable = control<QCheckBox>(sheet, kLogging, 1097);
        enable->setChecked(!enable->isChecked());
        control<QComboBox>(sheet, kLogging, 1010)->setEditText(QString::fromStdString(logDir));
        ok(sheet);
    }));
    EXPECT_EQ(std::count(boxes.texts.begin(), boxes.texts.end(), kLogMessage), 1);
    const std::string text = settingsText();
    EXPECT_NE(text.find("LogPath=\"" + logDir + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Enable="), std::string::npos);
}

TEST_F(ConfigSheet, TheMultipleLegacyCannotBeChosen) {
    open();
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* cradle = control<sendra::CAvailComboBox>(sheet, kConnection, 1008);
        const int multiple = rowOfCradle(cradle, 4);
        ASSERT_GE(multiple, 0);
        EXPECT_FALSE(cradle->Available(multiple));
        const int before = cradle->currentIndex();
        cradle->setCurrentIndex(multiple);
        QCoreApplication::processEvents();
        EXPECT_EQ(cradle->currentIndex(), before);
        cancel(sheet);
    }));
}

// "USB Dockwell" picked on the open list, with the mouse or with the keys: the Port field
// shows "USB" at once, and OK takes the page as it is shown.
class UsbCradlePicked : public ConfigSheet,
                        public ::testing::WithParamInterface<testsupport::Pick> {};

TEST_P(UsbCradlePicked, ThePortFieldShowsUsbAtOnce) {
    open();
    std::string shown;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* cradle = control<sendra::CAvailComboBox>(sheet, kConnection, 1008);
        auto* port = control<QComboBox>(sheet, kConnection, 1006);
        ASSERT_NE(port->currentText(), "USB");
        const int usb = rowOfCradle(cradle, 6);
        ASSERT_GE(usb, 0);
        ASSERT_NO_FATAL_FAILURE(
            testsupport::chooseFromList(cradle, cradle->itemText(usb), GetParam()));
        EXPECT_EQ(cradle->currentIndex(), usb);
        shown = port->currentText().toStdString();
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    EXPECT_EQ(shown, "USB");
    EXPECT_EQ(window->Values().portName, "USB");
    EXPECT_EQ(window->Values().cradleType, 6);
}

INSTANTIATE_TEST_SUITE_P(Input, UsbCradlePicked,
                         ::testing::Values(testsupport::Pick::Mouse, testsupport::Pick::Keys),
                         [](const auto& pick) {
                             return pick.param == testsupport::Pick::Mouse ? "Mouse" : "Keys";
                         });

// The cradle type chosen on the closed list (Alt+D, then the arrow keys) counts as one
// chosen on the open list: USB shows "USB" in the Port field, and moving away from USB
// gives back the device the user had typed.
TEST_F(ConfigSheet, TheClosedCradleListChoosesUsbAndGivesTheTypedPortBack) {
    open();
    const std::string typed = dir / "ttyUSB3";
    std::vector<std::string> shown;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* cradle = control<sendra::CAvailComboBox>(sheet, kConnection, 1008);
        auto* port = control<QComboBox>(sheet, kConnection, 1006);
        const int usb = rowOfCradle(cradle, 6);
        ASSERT_GE(usb, 0);
        testsupport::typeInto(port, QString::fromStdString(typed));
        testsupport::pressKey(Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), cradle);
        const int first = cradle->currentIndex();
        ASSERT_NE(first, usb);
        const Qt::Key towards = first < usb ? Qt::Key_Down : Qt::Key_Up;
        const Qt::Key back = first < usb ? Qt::Key_Up : Qt::Key_Down;
        for (int i = 0; i < cradle->count() && cradle->currentIndex() != usb; ++i)
            testsupport::pressKey(towards);
        ASSERT_EQ(cradle->currentIndex(), usb);
        EXPECT_FALSE(cradle->view()->isVisible());
        shown.push_back(port->currentText().toStdString());
        testsupport::pressKey(back);
        shown.push_back(port->currentText().toStdString());
        // And once more, away from USB on the open list with the mouse.
        testsupport::pressKey(towards);
        shown.push_back(port->currentText().toStdString());
        ASSERT_NO_FATAL_FAILURE(
            testsupport::chooseFromList(cradle, cradle->itemText(first), testsupport::Pick::Mouse));
        shown.push_back(port->currentText().toStdString());
        // Escape on the open Port list leaves the field as it was.
        ASSERT_NO_FATAL_FAILURE(testsupport::openList(port));
        testsupport::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !port->view()->isVisible(); }, 2000));
        shown.push_back(port->currentText().toStdString());
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    EXPECT_EQ(shown, (std::vector<std::string>{"USB", typed, "USB", typed, typed}));
    EXPECT_EQ(window->Values().portName, typed);
    EXPECT_NE(window->Values().cradleType, 6);
}

// The Connection page offers the five rates of the Dockwells; a rate from elsewhere (a
// client's SetPort, stored with the settings) that is not among them stays what it is when
// OK is pressed.
TEST_F(ConfigSheet, TheBaudListOffersFiveRatesAndKeepsARateFromElsewhere) {
    open("/dev/ttyNOSUCHPORT", [](sendra::SettingsStore& store) {
        store.WriteInt(sendra::settings::kSettings, sendra::settings::kBaud, 4800);
    });
    ASSERT_EQ(window->Values().baudRate, 4800);
    std::vector<int> offered;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* baud = control<QComboBox>(sheet, kConnection, 1007);
        ASSERT_NO_FATAL_FAILURE(testsupport::openList(baud));
        const QAbstractItemModel* listed = baud->view()->model();
        for (int row = 0; row < listed->rowCount(); ++row)
            offered.push_back(listed->index(row, 0).data(Qt::UserRole).toInt());
        testsupport::pressKey(Qt::Key_Escape);
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    EXPECT_EQ(offered, (std::vector<int>{9600, 19200, 38400, 57600, 115200}));
    EXPECT_EQ(window->Values().baudRate, 4800);
}

// The process's directory moves with every file dialog; "Use current working directory for
// xfer" means the directory sendra was started in all the same.
TEST_F(ConfigSheet, UseCurrentDirectoryIsTheDirectorySendraWasStartedIn) {
    struct BackTo {
        std::filesystem::path directory = std::filesystem::current_path();
        ~BackTo() { std::filesystem::current_path(directory); }
    } restore;
    const std::string started = dir / "started";
    std::filesystem::create_directories(started);
    std::filesystem::current_path(started);
    open();
    // Where a browse of the AutoExec program left the process.
    std::filesystem::current_path("/usr/bin");
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* useCwd = control<QCheckBox>(sheet, kFolders, 1098);
        ASSERT_FALSE(useCwd->isChecked());
        testsupport::click(useCwd);
        ASSERT_TRUE(useCwd->isChecked());
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    EXPECT_EQ(window->TransferDirectory(), started + "/");
}

// A folder chosen with a browse button is remembered in "PathNames" once the sheet is
// confirmed, also where the page then does not take it (the user ticks "use current
// directory" after all): the sheet's copy of the lists must not be written back over it.
TEST_F(ConfigSheet, AFolderChosenWithBrowseIsKeptInThePathNames) {
    open();
    const std::string chosen = dir / "chosen";
    std::filesystem::create_directories(chosen);
    ASSERT_EQ(app->History().pathNames.FindExact(chosen + "/"), -1);
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        testsupport::whenDialogOpens([&](QWidget& folders) {
            testsupport::typeInto(folders.findChild<QLineEdit*>(QString::number(
                                      sendra::CFolderDialog::IDC_FOLDER_EDIT)),
                                  QString::fromStdString(chosen));
            testsupport::click(folders.findChild<QPushButton*>(
                QString::number(sendra::CFolderDialog::IDC_FOLDER_OPEN)));
        });
        testsupport::click(control<QPushButton>(sheet, kFolders, 1024));
        EXPECT_EQ(control<QComboBox>(sheet, kFolders, 1009)->currentText().toStdString(),
                  chosen);
        testsupport::click(control<QCheckBox>(sheet, kFolders, 1098));
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    EXPECT_GE(app->History().pathNames.FindExact(chosen + "/"), 0);
}

// What OK changes goes into the log in one form: "Changing <what>: " and the value.
TEST_F(ConfigSheet, AChangedProtocolIsLoggedAsItsSiblingLinesAre) {
    open();
    const std::string logs = dir / "log";
    std::filesystem::create_directories(logs);
    sendra::LogParams params;
    params.levelCount = 7;
    params.maxLevel = 1;
    params.fileCount = 4;
    params.sizeLimit = 262144;
    params.appName = "sendra";
    params.logDir = logs;
    ASSERT_TRUE(app->Log().Open(params, true));
    sendra::SetAppLog(&app->Log());
    const bool xmodem = window->Protocol() != 0;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        testsupport::click(control<QWidget>(sheet, kProtocol, xmodem ? 1101 : 1104));
        control<QLineEdit>(sheet, kProtocol, 1105)->clear();
        testsupport::typeInto(control<QLineEdit>(sheet, kProtocol, 1105), "77");
        testsupport::click(sheet.findChild<QPushButton*>("1"));
    }));
    app->Log().Close();
    sendra::SetAppLog(nullptr);
    const auto bytes = simtest::readFile(logs + "/sendra_1.log");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(" Changing protocol:  " + std::to_string(window->Protocol()) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" Changing CMode timeout:  77\n"), std::string::npos) << text;
}

TEST_F(ConfigSheet, OkWithoutChangesRenewsThePortTextAndSetsThePortUpAgain) {
    open();
    auto* label = window->findChild<QWidget*>(QString::number(CSendraDlg::IDC_PORT_STATUS));
    ASSERT_NE(label, nullptr);
    auto* shown = qobject_cast<sendra::CFlashingLabel*>(label);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), QStringLiteral("Port unavailable"));
    EXPECT_TRUE(shown->IsFlashing());
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) { ok(sheet); }));
    EXPECT_EQ(window->State(), CSendraDlg::STATE_SETUP);
    // What the label shows, not only what the window holds: the port again, steady.
    const std::string portText =
        "/dev/ttyNOSUCHPORT-" + sendra::FormatBaud(window->Values().baudRate);
    EXPECT_EQ(shown->GetText().toStdString(), portText);
    EXPECT_FALSE(shown->IsFlashing());
    // The set-up fails again on the missing port; the label showed the port meanwhile.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->State() == CSendraDlg::STATE_PORT_FAILED; }, 10000));
}

TEST_F(ConfigSheet, APortAnotherProcessHoldsIsGreyAndCannotBeChosen) {
    platform::Pty held, free;
    ASSERT_EQ(held.open(), 0);
    ASSERT_EQ(free.open(), 0);
    QProcess holder;
    holder.start("python3", {"-c",
                             "import os,sys,fcntl,termios\n"
                             "fd=os.open(sys.argv[1],os.O_RDWR|os.O_NOCTTY)\n"
                             "fcntl.flock(fd,fcntl.LOCK_EX)\n"
                             "fcntl.ioctl(fd,termios.TIOCEXCL)\n"
                             "print('held',flush=True)\n"
                             "sys.stdin.read()\n",
                             QString::fromStdString(held.slavePath())});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "held");
    open("/dev/ttyNOSUCHPORT", [&](sendra::SettingsStore& store) {
        sendra::CHistoryList history;
        history.Add(held.slavePath());
        history.Add(free.slavePath());
        history.Save(store, sendra::settings::kPortHistory);
    });
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* port = control<sendra::CAvailComboBox>(sheet, kConnection, 1006);
        port->showPopup();
        const int heldRow = port->findText(QString::fromStdString(held.slavePath()));
        const int freeRow = port->findText(QString::fromStdString(free.slavePath()));
        ASSERT_GE(heldRow, 0);
        ASSERT_GE(freeRow, 0);
        EXPECT_FALSE(port->Available(heldRow));
        EXPECT_TRUE(port->Available(freeRow));
        port->setCurrentIndex(freeRow);
        port->setCurrentIndex(heldRow);
        QCoreApplication::processEvents();
        EXPECT_EQ(port->currentIndex(), freeRow);
        port->hidePopup();
        ok(sheet);
    }));
    EXPECT_EQ(window->Values().portName, free.slavePath());
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
}

// Opening a port raises and drops its modem lines: the Connection page opens the ports only
// when the user drops its list down, never because the sheet opened. A port some other
// program holds by a UUCP lock file (as minicom does) is listed grey like one held by a lock.
TEST_F(ConfigSheet, PortsAreProbedWhenTheListDropsDownAndUucpLocksCount) {
    platform::Pty watched, locked;
    ASSERT_EQ(watched.open(), 0);
    ASSERT_EQ(locked.open(), 0);
    const std::string lockDir = dir / "locks";
    std::filesystem::create_directories(lockDir);
    ::setenv("VELTRIX_LOCK_DIR", lockDir.c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("VELTRIX_LOCK_DIR"); }
    } unset;
    QProcess owner;  // the living process the lock file names
    owner.start("sleep", {"60"});
    ASSERT_TRUE(owner.waitForStarted(5000));
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10lld\n", static_cast<long long>(owner.processId()));
    simtest::writeFile(lockDir + "/" + platform::uucpLockName(locked.slavePath()),
                       std::vector<std::uint8_t>(pid, pid + 11));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, watched.slavePath().c_str(), IN_OPEN), 0);
    const auto opened = [&] {
        char events[4096];
        bool any = false;
        while (::read(watch, events, sizeof events) > 0) any = true;
        return any;
    };
    open("/dev/ttyNOSUCHPORT", [&](sendra::SettingsStore& store) {
        sendra::CHistoryList history;
        history.Add(watched.slavePath());
        history.Add(locked.slavePath());
        history.Save(store, sendra::settings::kPortHistory);
    });
    opened();
    bool openedWithSheet = true, openedWithList = false, lockedListedFree = true;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* port = control<sendra::CAvailComboBox>(sheet, kConnection, 1006);
        QCoreApplication::processEvents();
        openedWithSheet = opened();
        ASSERT_NO_FATAL_FAILURE(testsupport::openList(port));
        openedWithList = opened();
        const int row = port->findText(QString::fromStdString(locked.slavePath()));
        ASSERT_GE(row, 0);
        lockedListedFree = port->Available(row);
        testsupport::pressKey(Qt::Key_Escape);
        cancel(sheet);
    }));
    ::close(watch);
    owner.kill();
    owner.waitForFinished(5000);
    EXPECT_FALSE(openedWithSheet);
    EXPECT_TRUE(openedWithList);
    EXPECT_FALSE(lockedListedFree);
}

TEST_F(ConfigSheet, AnOutOfRangeTimeoutKeepsTheUserOnTheProtocolPage) {
    open();
    boxes.texts.clear();
    bool stayed = false;
    int pageAfterTabClick = -1;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        auto* timeout = control<QLineEdit>(sheet, kProtocol, 1105);
        timeout->setText("200000001");
        sheet.Tabs()->setCurrentIndex(kFiles);
        pageAfterTabClick = sheet.Tabs()->currentIndex();
        ok(sheet);
        stayed = sheet.isVisible();
        timeout->setText("200000000");
        ok(sheet);
    }));
    EXPECT_EQ(pageAfterTabClick, kProtocol);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "Please enter an integer between 0 and 200000000.");
    EXPECT_EQ(window->Values().continuousTimeout, 200000000);
}

TEST_F(ConfigSheet, CancelAfterEditsChangesNothing) {
    CSendraDlg& w = open();
    const std::string before = settingsText();
    const int level = app->Log().GetMaxLevel();
    const sendra::WindowSettings values = w.Values();
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        control<QSpinBox>(sheet, kLogging, 1022)->setValue(level == 6 ? 0 : 6);
        control<QComboBox>(sheet, kLogging, 1010)->setEditText(QString::fromStdString(dir / "x/"));
        control<QCheckBox>(sheet, kFiles, 1094)->click();
        control<QComboBox>(sheet, kFolders, 1009)->setEditText(QString::fromStdString(dir / "y/"));
        control<QComboBox>(sheet, kConnection, 1006)->setEditText("/dev/ttyUSB7");
        control<QLineEdit>(sheet, kProtocol, 1105)->setText("77");
        cancel(sheet);
    }));
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(app->Log().GetMaxLevel(), level);
    EXPECT_EQ(w.Values().portName, values.portName);
    EXPECT_EQ(w.Values().writeWarning, values.writeWarning);
    EXPECT_EQ(w.Values().transferDirectory, values.transferDirectory);
    EXPECT_EQ(w.Values().continuousTimeout, values.continuousTimeout);
    EXPECT_EQ(app->History().pathNames.FindExact(dir / "y/"), -1);
}

// The line settings of a pseudo-terminal's slave side, set and read as another program would.
struct TermSettings {
    speed_t speed;
    tcflag_t cflag;
};
TermSettings readTerm(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return {::cfgetospeed(&t), t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)};
}
// A pseudo-terminal keeps 8 data bits without parity whatever it is told; its rate, stop
// bits and flow control are its own.
TermSettings setTerm(const std::string& path, speed_t speed, tcflag_t bits) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    ::cfsetspeed(&t, speed);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | bits;
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    ::close(fd);
    return readTerm(path);
}

// Advanced Port Setup on a real pseudo-terminal: the sheet's rate with the line settings
// read from the device, which the dialog leaves as they are; the rate chosen there becomes
// the sheet's and is applied with OK by a new port set-up.
TEST_F(ConfigSheet, AdvancedPortSetupShowsTheDevicesLineAndTakesTheChosenRate) {
    platform::Pty pty;
    ASSERT_EQ(pty.open(), 0);
    const std::string device = pty.slavePath();
    setTerm(device, B19200, CS8 | CSTOPB | CRTSCTS);
    open();
    boxes.texts.clear();
    QString shownRate, shownFormat, shownFlow, title;
    bool dialogSeen = false;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        control<QComboBox>(sheet, kConnection, 1006)->setEditText(QString::fromStdString(device));
        auto* baud = control<QComboBox>(sheet, kConnection, 1007);
        baud->setCurrentIndex(baud->findData(115200));
        auto* advanced = control<QPushButton>(sheet, kTroubleShoot, 1076);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<sendra::CAdvancedPortDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialogSeen = true;
            title = dialog->windowTitle();
            auto* rate = dialog->findChild<QComboBox*>(
                QString::number(sendra::CAdvancedPortDlg::IDC_RATE));
            shownRate = rate->currentText();
            shownFormat = dialog->findChild<QLabel*>(
                QString::number(sendra::CAdvancedPortDlg::IDC_FORMAT))->text();
            shownFlow = dialog->findChild<QLabel*>(
                QString::number(sendra::CAdvancedPortDlg::IDC_FLOW))->text();
            if (const char* target = std::getenv("VELTRIX_SCREENSHOT_DIR")) {
                EXPECT_TRUE(dialog->grab().save(QString(target) + "/advanced-port-setup.png"));
            }
            rate->setEditText("38400");
            dialog->accept();
        });
        advanced->click();
        EXPECT_EQ(control<QComboBox>(sheet, kConnection, 1007)->currentData().toInt(), 38400);
        ok(sheet);
    }));
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(title.toStdString(), device + " Properties");
    EXPECT_EQ(shownRate, "115200");
    EXPECT_EQ(shownFormat, "8 data bits, no parity, 2 stop bits");
    EXPECT_EQ(shownFlow, "hardware (RTS/CTS)");
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    // Applied by OK: the window's rate, its label, and a set-up of the port with them.
    EXPECT_EQ(window->Values().portName, device);
    EXPECT_EQ(window->Values().baudRate, 38400);
    auto* label = window->findChild<sendra::CFlashingLabel*>(
        QString::number(CSendraDlg::IDC_PORT_STATUS));
    EXPECT_EQ(label->GetText().toStdString(), device + "-" + sendra::FormatBaud(38400));
    EXPECT_EQ(window->State(), CSendraDlg::STATE_SETUP);
}

TEST_F(ConfigSheet, AdvancedPortSetupLeavesTheDevicesLineAlone) {
    platform::Pty pty;
    ASSERT_EQ(pty.open(), 0);
    const std::string device = pty.slavePath();
    const TermSettings before = setTerm(device, B19200, CS8 | CSTOPB | CRTSCTS);
    ASSERT_EQ(before.speed, static_cast<speed_t>(B19200));
    open();
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        control<QComboBox>(sheet, kConnection, 1006)->setEditText(QString::fromStdString(device));
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<sendra::CAdvancedPortDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QComboBox*>(QString::number(sendra::CAdvancedPortDlg::IDC_RATE))
                ->setEditText("57600");
            dialog->accept();
        });
        control<QPushButton>(sheet, kTroubleShoot, 1076)->click();
        const TermSettings after = readTerm(device);
        EXPECT_EQ(after.speed, before.speed);
        EXPECT_EQ(after.cflag, before.cflag);
        cancel(sheet);
    }));
    const TermSettings after = readTerm(device);
    EXPECT_EQ(after.speed, before.speed);
    EXPECT_EQ(after.cflag, before.cflag);
}

TEST_F(ConfigSheet, AdvancedPortSetupOnAPortThatCannotBeOpenedSaysSo) {
    open();
    const int rate = window->Values().baudRate;
    bool dialogShown = false;
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        control<QComboBox>(sheet, kConnection, 1006)
            ->setEditText(QString::fromStdString(dir / "ttyNOWHERE"));
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<sendra::CAdvancedPortDlg*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                d->reject();
            }
        });
        boxes.texts.clear();
        control<QPushButton>(sheet, kTroubleShoot, 1076)->click();
        ok(sheet);
    }));
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Sendra could not access the Com-Port (might be in use by another program)");
    EXPECT_EQ(window->Values().baudRate, rate);
}

// F1 on the window, the sheet's Help and the pages' help buttons open the manual (not a
// real browser here) at their places, which the manual has.
TEST_F(ConfigSheet, HelpKeysAndButtonsOpenTheManualAtTheirAnchors) {
    configtest::UrlRecorder browser;
    open();
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_TRUE(browser.waitFor(1));
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        sheet.findChild<QPushButton*>(QString::number(CConfigPS::ID_HELP))->click();
        EXPECT_TRUE(browser.waitFor(2));
        control<QPushButton>(sheet, kConnection, 1090)->click();
        EXPECT_TRUE(browser.waitFor(3));
        control<QPushButton>(sheet, kTroubleShoot, 1032)->click();
        EXPECT_TRUE(browser.waitFor(4));
        cancel(sheet);
    }));
    const std::vector<QString> anchors{"", "configuration", "context-100", "context-101"};
    const QList<QUrl> urls = browser.urls();
    ASSERT_EQ(urls.size(), static_cast<qsizetype>(anchors.size()));
    for (const std::string& box : boxes.texts)
        EXPECT_EQ(box.find("help"), std::string::npos) << box;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const QUrl& opened = urls[static_cast<qsizetype>(i)];
        SCOPED_TRACE(opened.toString().toStdString());
        EXPECT_TRUE(opened.isLocalFile());
        EXPECT_EQ(opened.fragment(), anchors[i]);
        std::ifstream file(opened.toLocalFile().toStdString());
        ASSERT_TRUE(file.good());
        std::stringstream text;
        text << file.rdbuf();
        if (!anchors[i].isEmpty()) {
            EXPECT_NE(text.str().find("id=\"" + anchors[i].toStdString() + "\""), std::string::npos);
        }
    }
}

// Without a browser (the opener fails, or there is none) F1 and the sheet's Help say so in
// a box that names the help file, rather than showing nothing.
TEST_F(ConfigSheet, HelpWithoutABrowserSaysWhereTheHelpFileIs) {
    open();
    const std::string file =
        sendra::FindHelpFile(QCoreApplication::applicationDirPath().toStdString() + "/");
    ASSERT_FALSE(file.empty());
    {
        configtest::UrlRecorder noBrowser(3);
        boxes.texts.clear();
        QTest::keyClick(window.get(), Qt::Key_F1);
        ASSERT_TRUE(noBrowser.waitFor(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 5000));
        EXPECT_NE(boxes.texts.back().find(file), std::string::npos) << boxes.texts.back();
        EXPECT_NE(boxes.texts.back().find("xdg-open"), std::string::npos) << boxes.texts.back();
    }
    // No opener in PATH at all.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    boxes.texts.clear();
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        testsupport::click(sheet.findChild<QPushButton*>(QString::number(CConfigPS::ID_HELP)));
        cancel(sheet);
    }));
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(file), std::string::npos) << boxes.texts[0];
}

// Not a check: draws each page into VELTRIX_SCREENSHOT_DIR when it is set.
TEST_F(ConfigSheet, Screenshots) {
    const char* target = std::getenv("VELTRIX_SCREENSHOT_DIR");
    if (!target) GTEST_SKIP() << "VELTRIX_SCREENSHOT_DIR not set";
    open("ttyUSB0");
    ASSERT_TRUE(runSheet([&](CConfigPS& sheet) {
        // The Connection page with the USB Dockwell picked (the port follows) and its list of
        // rates open.
        auto* cradle = control<sendra::CAvailComboBox>(sheet, kConnection, 1008);
        ASSERT_NO_FATAL_FAILURE(testsupport::chooseFromList(
            cradle, cradle->itemText(rowOfCradle(cradle, 6)), testsupport::Pick::Mouse));
        auto* baud = control<QComboBox>(sheet, kConnection, 1007);
        ASSERT_NO_FATAL_FAILURE(testsupport::openList(baud));
        EXPECT_TRUE(baud->view()->window()->grab().save(
            QStringLiteral("%1/config-1-connection-rates.png").arg(target)));
        testsupport::pressKey(Qt::Key_Escape);
        for (int page = 0; page < static_cast<int>(sheet.Pages().size()); ++page) {
            sheet.SetActivePage(page);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("%1/config-%2-%3.png")
                                     .arg(target)
                                     .arg(page + 1)
                                     .arg(sheet.Pages()[page]->Title().toLower().replace(' ', '-'));
            EXPECT_TRUE(sheet.grab().save(name));
        }
        cancel(sheet);
    }));
}

}  // namespace
