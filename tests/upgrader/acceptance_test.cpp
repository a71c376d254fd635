// The suite as one, the way a technician upgrades a terminal: the wizard's window (the code
// of the upgrader program) on a copy of the sample release, with the built docktune and
// sendra beside it in utils/, against veltrix-sim as a Legacy Dockwell at 9600 whose
// terminal receives. Every step is started by a real click on its button, and the dialogs
// are answered by real clicks too. The port is never COM1-4: once the simulator's
// pseudo-terminal under a name like a USB adapter's, once its RFC 2217 address.
// VELTRIX_SCREENSHOT_DIR=docs/screenshots saves the wizard after each step of the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "RealPrograms.h"
#include "ReleaseFolder.h"
#include "sendra/window/SendraDlg.h"
#include "sim/SimProcess.h"
#include "support/QtApp.h"
#include "support/UserInput.h"
#include "support/WindowRig.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/forms/frmMain.h"

using namespace upgradertest;
using namespace std::chrono_literals;

namespace {

using testsupport::click;
using testsupport::waitUntil;
using testsupport::whenDialogOpens;

QRadioButton* radio(QWidget* window, const QString& caption) {
    for (auto* b : window->findChildren<QRadioButton*>())
        if (b->text() == caption) return b;
    ADD_FAILURE() << "no choice " << caption.toStdString();
    return nullptr;
}

void saveScreenshot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("VELTRIX_SCREENSHOT_DIR");
    if (dir) w->grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

enum class Port { LinkedPty, Rfc2217 };

struct Bench {
    // moreSimArgs come after the others and override them (a later --mode wins).
    explicit Bench(Port kind, bool cradle, const std::vector<std::string>& moreSimArgs = {}) {
        // The terminal is put into receive mode once the cradle is set (step 1): while it
        // receives it keeps sending its invitation through the cradle, and docktune takes a
        // version reply only when "V1" or "V2" comes first.
        std::vector<std::string> args = {
            "--cradle",    cradle ? "legacy" : "none", "--rate",  "9600",
            "--mode",      cradle ? "off" : "receive", "--inbox", inbox().string(),
            "--event-log", events().string()};
        if (kind == Port::Rfc2217) {
            for (const char* a : {"--no-pty", "--rfc2217", "0"}) args.push_back(a);
        } else {
            // The name a USB serial adapter's device has; a path, as the suite takes one.
            args.push_back("--link");
            args.push_back((work / "ttyUSB0").string());
        }
        args.insert(args.end(), moreSimArgs.begin(), moreSimArgs.end());
        started = sim.start(args, work.path().string());
        port = kind == Port::Rfc2217 ? "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port())
                                     : (work / "ttyUSB0").string();

        for (const char* program : {"sendra", "docktune"}) release.useBuilt(program);
        release.set("Program", "CommPort", port);
        release.set("Program", "baud", "9600");  // the port step changes it to 57600
        // sendra's own settings: its port, and how it meets the cradle. A pseudo-terminal
        // has no modem lines, so there sendra takes the cradle as one of fixed rate (which
        // docktune has just set); over RFC 2217 it finds the Legacy Dockwell itself.
        ownUserFolders(work.path(),
                       "[Settings]\nPortName=\"" + port +
                           "\"\nBaud=57600\nDockwell=" + (kind == Port::Rfc2217 ? "2" : "5") +
                           "\n[Logging]\nLogPath=\"" + (work / "log").string() + "/\"\n");
    }

    fs::path inbox() const { return work.path() / "inbox"; }
    fs::path events() const { return work.path() / "events.log"; }
    std::string eventLog() const { return testsupport::readFile(events()); }
    // The received file is the original byte for byte (sizes in the message, not bytes).
    ::testing::AssertionResult arrived(const std::string& name, const std::string& relative) const {
        const std::string got = testsupport::readFile(inbox() / name);
        const std::string want = testsupport::readFile(release.base() / relative);
        if (got == want) return ::testing::AssertionSuccess();
        std::string inboxNow;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inbox(), ec))
            inboxNow += " " + e.path().filename().string() + "(" +
                        std::to_string(e.is_regular_file() ? fs::file_size(e.path()) : 0) + ")";
        return ::testing::AssertionFailure() << name << ": " << got.size() << " bytes received, "
                                             << want.size() << " sent; inbox:" << inboxNow;
    }

    testsupport::TempDir work;
    ReleaseFolder release;
    simtest::SimProcess sim;
    bool started = false;
    std::string port;
};

std::string statusOf(frmMain& w, int step) {
    return w.Status(step)->text().toStdString();
}

// Waits for the step's program to end; its note then.
std::string finish(frmMain& w, int step, std::chrono::seconds timeout) {
    waitUntil(
        [&] {
            const QString note = w.Status(step)->text();
            return !note.endsWith("started") && !note.endsWith("running");
        },
        timeout);
    return statusOf(w, step);
}

// sendra's standard error, as the technician's terminal shows it: the release's sendra is
// the built one started through a shell that sends its standard error to a file.
fs::path captureSendraStderr(Bench& b) {
    const fs::path file = b.work / "sendra.err";
    const fs::path sendra = b.release.base() / "utils" / "sendra";
    fs::remove(sendra);
    testsupport::writeFile(sendra, "#!/bin/sh\nexec '" + (binDir() / "sendra").string() +
                                       "' \"$@\" 2>>'" + file.string() + "'\n");
    fs::permissions(sendra, fs::perms::owner_all);
    return file;
}

void fullUpgrade(Port kind, const std::string& shots) {
    Bench b(kind, true);
    ASSERT_TRUE(b.started);
    RememberingLauncher launcher;
    frmMain w(launcher, b.release.root(), b.release.ini());
    ASSERT_TRUE(w.Form_Load({"upgrader"}));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A technician reads the welcome text while sendra stores its settings and ends.
    ASSERT_TRUE(waitUntil([&] { return w.wizard().StartupSettled(); }, 30s));

    // Step 1: the port dialog, 57600, Continue; docktune sets the cradle.
    click(w.Command8());
    whenDialogOpens([](QWidget& dialog) {
        click(radio(&dialog, "57600"));
        click(dialog.findChild<QPushButton*>("Command1"));
    });
    click(w.Command(1));
    // The device stays the port: the dialog offered it, chosen, beside COM1 to COM4.
    EXPECT_EQ(b.release.get("Program", "CommPort"), b.port);
    EXPECT_EQ(finish(w, 1, 40s), "Cradle rate confirmed") << b.eventLog();
    EXPECT_NE(b.eventLog().find("rate command B8: now at 57600"), std::string::npos)
        << b.eventLog();
    EXPECT_EQ(b.release.get("Program", "Baud"), "57600");
    b.sim.command("mode receive");
    if (!shots.empty()) saveScreenshot(&w, shots + "-step1.png");

    // Step 2: the boot loader.
    click(w.Command8());
    click(w.Command(2));
    EXPECT_EQ(finish(w, 2, 60s), "Done");
    EXPECT_TRUE(b.arrived("burn.com", "bootldr/burn.com"));
    EXPECT_TRUE(b.arrived("bootldr.bin", "bootldr/bootldr.bin"));
    if (!shots.empty()) saveScreenshot(&w, shots + "-step2.png");

    // Step 3: the operating system of the chosen product, with the protocol the settings
    // give for it (X-Modem here), which the terminal then takes.
    ASSERT_FALSE(w.wizard().settings().romByYModem());
    b.sim.command("protocol xmodem");
    click(w.Command8());
    whenDialogOpens([](QWidget& dialog) {
        click(radio(&dialog, "Numeric Veltrix"));
        click(dialog.findChild<QPushButton*>("Command1"));
    });
    click(w.Command(3));
    EXPECT_EQ(finish(w, 3, 60s), "Done");
    // X-Modem carries no name: the terminal numbers what it receives (xmodem-NNN.bin).
    std::string xmodemName;
    for (const auto& e : fs::directory_iterator(b.inbox()))
        if (e.path().filename().string().starts_with("xmodem-") && fs::file_size(e.path()) > 0)
            xmodemName = e.path().filename().string();
    EXPECT_TRUE(b.arrived(xmodemName, "romimage/nbios.rom"));
    b.sim.command("protocol ymodem");
    if (!shots.empty()) saveScreenshot(&w, shots + "-step3.png");

    // Step 4: the demonstration files.
    click(w.Command8());
    click(w.Command(4));
    EXPECT_EQ(finish(w, 4, 60s), "Done");
    EXPECT_TRUE(b.arrived("readme.txt", "zmtdemo/readme.txt"));
    EXPECT_TRUE(b.arrived("invent.exe", "zmtdemo/invent.exe"));
    if (!shots.empty()) saveScreenshot(&w, shots + "-step4.png");

    // Step 5: the radio window opens beside the wizard; Cisco, Save, then the stack.
    click(w.Command8());
    ASSERT_TRUE(waitUntil([&] { return w.radioChoice() && w.radioChoice()->isVisible(); }, 5s));
    click(w.radioChoice()->findChild<QRadioButton*>("optCisco"));
    click(w.radioChoice()->findChild<QPushButton*>("cmdSave"));
    click(w.Command(5));
    EXPECT_EQ(finish(w, 5, 60s), "Done");
    EXPECT_TRUE(b.arrived("ciscstk.com", "stack/ciscstk.com"));
    if (!shots.empty()) saveScreenshot(&w, shots + "-step5.png");
    EXPECT_EQ(b.sim.quit(), 0);
}

TEST(SuiteAcceptance, AFullUpgradeOnAPseudoTerminalNamedLikeAUsbAdapter) {
    fullUpgrade(Port::LinkedPty, "");
}

TEST(SuiteAcceptance, AFullUpgradeOnANetworkSerialPort) {
    fullUpgrade(Port::Rfc2217, "upgrader-run");
}

// No cradle at the end of the cable. sendra searches every rate twice, says in its own window
// that no Dockwell answers and waits for the technician, who closes it; the step's note then
// says that the port or cradle failed, in red, and nothing has reached the terminal.
TEST(SuiteAcceptance, WithoutACradleTheFailedStepSaysSoAndNothingIsSent) {
    Bench b(Port::Rfc2217, false);
    ASSERT_TRUE(b.started);
    const fs::path stderrFile = captureSendraStderr(b);
    RememberingLauncher launcher;
    frmMain w(launcher, b.release.root(), b.release.ini());
    ASSERT_TRUE(w.Form_Load({"upgrader"}));
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.wizard().StartupSettled(); }, 30s));
    click(w.Command8());
    click(w.Command8());
    click(w.Command(2));
    const auto searches = [&] {
        const std::string log = b.eventLog();
        int n = 0;
        for (auto at = log.find("pc: rate 1200"); at != std::string::npos;
             at = log.find("pc: rate 1200", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return searches() >= 2; }, 40s)) << b.eventLog();
    // The search has failed once sendra says so, naming the port.
    ASSERT_TRUE(waitUntil(
        [&] {
            return testsupport::readFile(stderrFile).find("Port " + b.port + ".") !=
                   std::string::npos;
        },
        40s))
        << testsupport::readFile(stderrFile);
    EXPECT_EQ(statusOf(w, 2), "sendra started");
    // The technician closes sendra's window (the desktop's close request).
    ::kill(launcher.pids.back(), SIGTERM);
    EXPECT_EQ(finish(w, 2, 20s), "Port or cradle failed (code 3)");
    EXPECT_TRUE(w.wizard().view().steps[1].outcome.failed);
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(b.inbox()) || fs::is_empty(b.inbox(), ec));
}

// ---------------------------------------------------------------------------------------
// A stray click and a failing port, as the technician met them.

// The wizard with its start-up pair settled, on the bench's release.
struct Wizard {
    explicit Wizard(Bench& b) : w(launcher, b.release.root(), b.release.ini()) {}
    bool open() {
        if (!w.Form_Load({"upgrader"})) return false;
        w.show();
        return QTest::qWaitForWindowExposed(&w) &&
               waitUntil([&] { return w.wizard().StartupSettled(); }, 30s);
    }
    RememberingLauncher launcher;
    frmMain w;
};

// A double click as the window system delivers it (press, release, press, release within
// the double-click time); Qt makes the second press a double-click event.
void doubleClick(QWidget* control) {
    ASSERT_TRUE(control->isVisible() && control->isEnabled());
    QWidget* top = control->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       control->mapTo(top, control->rect().center()));
    QApplication::processEvents();
}

// A double click on a step starts one sendra: its note says it is still running and then
// "Done" once that one has sent everything, which has arrived byte for byte.
TEST(SuiteAcceptance, ADoubleClickedStepRunsOnceAndItsDoneMeansDone) {
    Bench b(Port::Rfc2217, true, {"--mode", "receive"});
    ASSERT_TRUE(b.started);
    // sendra sets the cradle to the step's rate itself: no port step needed.
    Wizard wz(b);
    ASSERT_TRUE(wz.open());
    frmMain& w = wz.w;
    click(w.Command8());
    click(w.Command8());
    const std::size_t before = wz.launcher.pids.size();
    doubleClick(w.Command(2));
    EXPECT_EQ(wz.launcher.pids.size(), before + 1);
    EXPECT_EQ(statusOf(w, 2), "sendra still running");
    EXPECT_EQ(finish(w, 2, 90s), "Done") << b.eventLog();
    EXPECT_EQ(wz.launcher.pids.size(), before + 1);
    EXPECT_TRUE(b.arrived("burn.com", "bootldr/burn.com"));
    EXPECT_TRUE(b.arrived("bootldr.bin", "bootldr/bootldr.bin"));
    saveScreenshot(&w, "upgrader-double-click.png");
    EXPECT_EQ(b.sim.quit(), 0);
}

// The terminal already receives when the port step runs, on a simulator that paces its
// bytes as a real line does: its invitation reaches the port around the cradle's version
// reply, and docktune still finds the cradle and confirms the new rate.
TEST(SuiteAcceptance, ThePortStepFindsTheCradleWhileTheTerminalAlreadyReceives) {
    Bench b(Port::LinkedPty, true, {"--pace", "--mode", "receive"});
    ASSERT_TRUE(b.started);
    Wizard wz(b);
    ASSERT_TRUE(wz.open());
    frmMain& w = wz.w;
    click(w.Command8());
    whenDialogOpens([](QWidget& dialog) {
        click(radio(&dialog, "57600"));
        click(dialog.findChild<QPushButton*>("Command1"));
    });
    click(w.Command(1));
    EXPECT_EQ(finish(w, 1, 60s), "Cradle rate confirmed") << b.eventLog();
    EXPECT_NE(b.eventLog().find("rate command B8: now at 57600"), std::string::npos)
        << b.eventLog();
    EXPECT_EQ(b.sim.quit(), 0);
}

// A step on a port that does not exist: sendra says so naming the port (on standard error,
// as it runs without a display here, and in its log), says on which port it looks for the
// cradle, and waits; once the technician closes it the note says that the port or cradle
// failed, in red.
TEST(SuiteAcceptance, AStepOnAMissingPortSaysWhichPortFailed) {
    Bench b(Port::Rfc2217, true);
    ASSERT_TRUE(b.started);
    const std::string missing = (b.work / "ttyUSB9").string();
    b.release.set("Program", "CommPort", missing);
    const fs::path stderrFile = captureSendraStderr(b);
    Wizard wz(b);
    ASSERT_TRUE(wz.open());
    frmMain& w = wz.w;
    click(w.Command8());
    click(w.Command8());
    click(w.Command(2));
    const auto failureShown = [&] {
        return testsupport::readFile(stderrFile).find("no such device") != std::string::npos;
    };
    ASSERT_TRUE(waitUntil(failureShown, 30s)) << testsupport::readFile(stderrFile);
    EXPECT_EQ(statusOf(w, 2), "sendra started");
    ::kill(wz.launcher.pids.back(), SIGTERM);
    EXPECT_EQ(finish(w, 2, 20s), "Port or cradle failed (code 3)");
    EXPECT_TRUE(w.wizard().view().steps[1].outcome.failed);
    saveScreenshot(&w, "upgrader-missing-port.png");

    const std::string err = testsupport::readFile(stderrFile);
    EXPECT_NE(err.find("sendra: searching for the Dockwell on " + missing), std::string::npos)
        << err;
    // Every failure text names the port: each message on standard error (a box's text may
    // take several lines) that reports a failure.
    std::vector<std::string> messages;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("sendra: ") || messages.empty())
            messages.push_back(line);
        else
            messages.back() += "\n" + line;
    }
    int failures = 0;
    for (const std::string& m : messages) {
        if (m.find("cannot") == std::string::npos && m.find("failed") == std::string::npos &&
            m.find("no such") == std::string::npos)
            continue;
        ++failures;
        EXPECT_NE(m.find(missing), std::string::npos) << m;
    }
    EXPECT_GE(failures, 1) << err;
    EXPECT_NE(err.find("Port " + missing + ": no such device"), std::string::npos) << err;
    std::string log;
    for (const auto& e : fs::directory_iterator(b.work / "log"))
        log += testsupport::readFile(e.path());
    EXPECT_NE(log.find("Port " + missing + ": no such device"), std::string::npos) << log;
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(b.inbox()) || fs::is_empty(b.inbox(), ec));
    EXPECT_EQ(b.sim.quit(), 0);
}

// sendra's own window, in this process, against veltrix-sim over RFC 2217: the keys a
// technician presses in it. Its settings go to a folder of the rig's own; the suite's
// folders come back afterwards for the runs above.
class SendraByHand : public ::testing::Test {
protected:
    ~SendraByHand() override {
        rig.reset();
        if (m_config) ::setenv("XDG_CONFIG_HOME", m_config->c_str(), 1);
    }

private:
    static std::optional<std::string> environment(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Before the rig, which sets its own.
    std::optional<std::string> m_config = environment("XDG_CONFIG_HOME");

protected:
    std::unique_ptr<testsupport::WindowRig<>> rig = std::make_unique<testsupport::WindowRig<>>();
};

// Alt+D and the arrow keys on the closed Dockwell list, as on a keyboard-only bench: USB
// Dockwell shows "USB" in the Port field, and OK sets the port up as the USB cradle it is,
// not as the device typed before.
TEST_F(SendraByHand, UsbDockwellPickedWithTheArrowKeysOnTheClosedList) {
    using sendra::CSendraDlg;
    const std::string device = rig->dir / "ttyS9";
    CSendraDlg& w = rig->open({"-c", device});
    ASSERT_TRUE(rig->waitForState(CSendraDlg::STATE_PORT_FAILED));
    std::string shown;
    bool listOpened = false;
    whenDialogOpens([&](QWidget& sheet) {
        auto* page = sheet.findChild<QWidget*>(QStringLiteral("page104"));
        ASSERT_NE(page, nullptr);
        auto* cradle = page->findChild<QComboBox*>(QStringLiteral("1008"));
        auto* port = page->findChild<QComboBox*>(QStringLiteral("1006"));
        ASSERT_TRUE(cradle && port);
        ASSERT_EQ(port->currentText().toStdString(), device);
        testsupport::pressKey(Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), cradle);
        const int usb = cradle->findText(QStringLiteral("USB Dockwell"));
        ASSERT_GE(usb, 0);
        const Qt::Key key = cradle->currentIndex() < usb ? Qt::Key_Down : Qt::Key_Up;
        for (int i = 0; i < cradle->count() && cradle->currentIndex() != usb; ++i) {
            testsupport::pressKey(key);
            listOpened = listOpened || cradle->view()->isVisible();
        }
        ASSERT_EQ(cradle->currentIndex(), usb);
        shown = port->currentText().toStdString();
        click(sheet.findChild<QPushButton*>(QStringLiteral("1")));
    });
    testsupport::pressKey(Qt::Key_F9);
    EXPECT_FALSE(listOpened);
    EXPECT_EQ(shown, "USB");
    EXPECT_EQ(w.Values().portName, "USB");
    EXPECT_EQ(w.Values().cradleType, 6);
}

}  // namespace
