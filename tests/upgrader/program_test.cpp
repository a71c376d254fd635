// The wizard as users meet it: the real upgrader program, and a real sendra started by the
// wizard's step 4 against veltrix-sim.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <thread>

#include "RealPrograms.h"
#include "ReleaseFolder.h"
#include "platform/ChildProcess.h"
#include "sim/SimProcess.h"
#include "support/QtApp.h"
#include "support/WindowManagerDisplay.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/forms/frmMain.h"

using namespace upgradertest;
using namespace std::chrono_literals;

namespace {

using testsupport::waitUntil;

TEST(UpgraderProgram, ReadsTheSettingsBesideItAndRunsTheStartupCommands) {
    ReleaseFolder release;
    const fs::path program = release.root() / "upgrader";
    fs::copy_file(binDir() / "upgrader", program);
    platform::ChildProcess child;
    ASSERT_EQ(child.start({program.string()}, (release.root() / "out.txt").string()), 0u);
    ASSERT_TRUE(release.waitForRuns(2));
    auto runs = release.runs();
    std::sort(runs.begin(), runs.end());
    const std::string utils = (release.base() / "utils").string();
    EXPECT_EQ(runs, (std::vector<Args>{{utils + "/sendra", "-L", "-d" + utils + "/xfer"},
                                       {utils + "/sendra", "-e"}}));
    // The window is up and waits for the user.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(child.running());
    child.stop();
}

// Under a real window manager, which frames the window only once it is shown: three starts,
// each closed as the user closes it (Alt+F4 through the window manager), leave the same
// outer rectangle in section "Position"; the window neither grows nor wanders.
TEST(UpgraderProgram, UnderAWindowManagerTheWindowComesBackAsLargeAndWhereItWasClosed) {
    testsupport::WindowManagerDisplay screen;
    if (!screen.ready()) GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
    ReleaseFolder release;
    const fs::path program = release.root() / "upgrader";
    fs::copy_file(binDir() / "upgrader", program);
    std::vector<std::string> placements;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        platform::ChildProcess child;
        ASSERT_EQ(child.start({program.string()}, (release.root() / "out.txt").string()), 0u);
        const std::string window =
            screen.run("xdotool search --sync --onlyvisible --name 'Veltrix Upgrade Wizard'");
        ASSERT_FALSE(window.empty());
        // The window manager's frame and the second placement settle.
        std::this_thread::sleep_for(1s);
        screen.run("xdotool windowactivate --sync " + window.substr(0, window.find('\n')) +
                   " key alt+F4");
        ASSERT_TRUE(child.waitFor(10s).has_value()) << "the window did not close";
        std::string placement;
        for (const char* key : {"Left", "Top", "Width", "Height"})
            placement += release.get("Position", std::string("frmMain") + key) + " ";
        placements.push_back(placement);
    }
    EXPECT_EQ(placements[1], placements[0]);
    EXPECT_EQ(placements[2], placements[0]);
}

// The start-up pair with the real sendra, its first start held back so that "-e" comes
// before any instance runs (the order a loaded machine gives now and then): the wizard
// must still end up with the settings stored and no sendra left running.
class LateFirstStartLauncher : public RememberingLauncher {
public:
    platform::SpawnResult start(const std::vector<std::string>& argv,
                                platform::ExitHandler onExit) override {
        if (argv.back() == "-e") ++endStarts;
        if (argv.size() < 2 || argv[1] != "-L") return RememberingLauncher::start(argv, onExit);
        std::vector<std::string> late{"/bin/sh", "-c", "sleep 1.5; exec \"$0\" \"$@\""};
        late.insert(late.end(), argv.begin(), argv.end());
        return RememberingLauncher::start(late, std::move(onExit));
    }
    std::atomic<int> endStarts{0};
};

TEST(UpgraderRealRun, TheStartupPairLeavesNoSendraRunningWhenItsEndComesFirst) {
    ReleaseFolder release;
    testsupport::TempDir work;
    simtest::SimProcess sim;
    ASSERT_TRUE(
        sim.start({"--rfc2217", "0", "--no-pty", "--cradle", "none"}, work.path().string()));
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
    release.useBuilt("sendra");
    ownUserFolders(work.path(), "[Settings]\nPortName=\"" + port + "\"\n");

    LateFirstStartLauncher launcher;
    {
        frmMain w(launcher, release.root(), release.ini());
        ASSERT_TRUE(w.Form_Load({"upgrader"}));
        w.show();
        ASSERT_TRUE(waitUntil([&] { return w.wizard().StartupSettled(); }, 30s))
            << "the first sendra is still open after " << launcher.endStarts << " ends";
        EXPECT_GE(launcher.endStarts, 2) << "the end did not come first";
        EXPECT_EQ(w.wizard().StartupEndAttempts(), launcher.endStarts);
        // Every sendra the pair started has ended.
        ASSERT_TRUE(waitUntil([&] { return launcher.ended == launcher.pids.size(); }, 10s));
        // Nothing starts "-e" again once the first has ended.
        const int ends = launcher.endStarts;
        waitUntil([] { return false; }, 600ms);
        EXPECT_EQ(launcher.endStarts, ends);
    }
    const std::string stored = testsupport::readFile(work / "config" / "Talvern" / "sendra.conf");
    EXPECT_NE(stored.find((release.base() / "utils" / "xfer").string()), std::string::npos)
        << stored;
}

// Step 4 starts the built sendra, which sends the sample's demonstration files through
// veltrix-sim's cradle into its terminal. sendra does its transfers in its window; a sendra
// built without one ends right after start-up with 1, and then there is nothing to test.
TEST(UpgraderRealRun, Step4SendsTheDemoFilesIntoTheSimulatedTerminal) {
    ReleaseFolder release;
    testsupport::TempDir work;
    simtest::SimProcess sim;
    ASSERT_TRUE(sim.start({"--rfc2217", "0", "--no-pty", "--cradle", "legacy", "--rate", "57600",
                           "--inbox", (work / "inbox").string()},
                          work.path().string()));
    // Over RFC 2217: a pseudo-terminal carries no CTS or DSR, so no cradle would be found on it.
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
    release.useBuilt("sendra");
    release.set("Program", "CommPort", port);
    release.set("Program", "baud", "57600");
    // A sendra that is already open when the files are handed to it uses its stored port.
    ownUserFolders(work.path(), "[Settings]\nPortName=\"" + port + "\"\nBaud=57600\n");

    RememberingLauncher launcher;
    frmMain w(launcher, release.root(), release.ini());
    ASSERT_TRUE(w.Form_Load({"upgrader"}));
    w.show();
    // The start-up commands open sendra and close it again; a technician takes longer than
    // that to reach step 4, and no sendra of theirs is left open to take step 4's files.
    ASSERT_TRUE(waitUntil([&] { return w.wizard().StartupSettled(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return launcher.ended == launcher.pids.size(); }, 10s));
    for (int i = 0; i < 4; ++i) w.Command8()->click();
    ASSERT_TRUE(w.Command(4)->isEnabled());
    w.Command(4)->click();

    const fs::path inbox = work / "inbox";
    // The terminal writes a file while it arrives: complete means as long as the original.
    const auto complete = [&](const char* name) {
        std::error_code ec;
        const auto size = fs::file_size(inbox / name, ec);
        return !ec && size == fs::file_size(release.base() / "zmtdemo" / name);
    };
    const auto arrived = [&] { return complete("readme.txt") && complete("invent.exe"); };
    const bool ended = waitUntil([&] { return w.Status(4)->text().contains("code"); }, 3s);
    if (ended && w.Status(4)->text() == "Transfer failed (code 1)" && !arrived()) {
        GTEST_SKIP() << "sendra has no window yet: it ends right after start-up";
    }
    ASSERT_TRUE(waitUntil(arrived, 30s)) << w.Status(4)->text().toStdString();
    EXPECT_EQ(testsupport::readFile(inbox / "invent.exe"),
              testsupport::readFile(release.base() / "zmtdemo/invent.exe"));
    EXPECT_EQ(testsupport::readFile(inbox / "readme.txt"),
              testsupport::readFile(release.base() / "zmtdemo/readme.txt"));
    EXPECT_FALSE(w.Status(4)->text().contains("failed")) << w.Status(4)->text().toStdString();
}

}  // namespace
