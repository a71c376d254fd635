#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramPath.h"
#include "platform/Spawn.h"
#include "sendra/SendraApp.h"
#include "sendra/SingleInstance.h"
#include "sendra/StartupStrings.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/MessageFormat.h"
#include "support/TempDir.h"

using sendra::CSendraApp;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

class RecordingBoxes : public sendra::IMessageBoxHandler {
public:
    int show(const std::string& text, unsigned style) override {
        shown.push_back(text);
        styles.push_back(style);
        return sendra::IDOK;
    }
    std::vector<std::string> shown;
    std::vector<unsigned> styles;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        // A window's start writes its automation service file there.
        ::setenv("XDG_DATA_HOME", m_config.path().c_str(), 1);
        sendra::SetMessageBoxHandler(&m_boxes);
    }
    void TearDown() override { sendra::SetMessageBoxHandler(nullptr); }

    // This test program's own name is the application name of an in-process start.
    static std::string appName() { return platform::programPath().filename().string(); }

    int run(const std::vector<std::string>& args, sendra::MainWindowRunner window = {}) {
        std::vector<std::string> argv = {"/opt/veltrix/sendra"};
        argv.insert(argv.end(), args.begin(), args.end());
        CSendraApp app(argv);
        app.SetMainWindowRunner(std::move(window));
        return app.Run();
    }

    std::string message(int id, const std::string& path) {
        return sendra::FormatString(sendra::StartupString(id), {path});
    }

    TempDir m_runtime;
    TempDir m_config;
    TempDir m_logs;
    RecordingBoxes m_boxes;
};

}  // namespace

TEST_F(Startup, OpensTheLogInACreatedDirectoryAndEndsWithOneWithoutAWindow) {
    const std::string dir = (m_logs / "a/b/logs").string();
    EXPECT_EQ(run({"-L" + dir, "-l2", "-b19200", "x y.txt"}), 1);
    EXPECT_TRUE(m_boxes.shown.empty());
    const std::string level1 = readFile(dir + "/" + appName() + "_1.log");
    EXPECT_NE(level1.find("Log File\nOS Version: "), std::string::npos);
    EXPECT_NE(level1.find(" /opt/veltrix/sendra -L" + dir + " -l2 -b19200 \"x y.txt\"\n"),
              std::string::npos);
    EXPECT_NE(readFile(dir + "/" + appName() + "_2.log").find("CmdShow: 1\n"), std::string::npos);
}

// A runtime directory that others may enter is passed over, and the log says so at level 1,
// which every log level keeps.
TEST_F(Startup, RuntimeDirectoryPassedOverIsLoggedAtLevelOne) {
    ::chmod(m_runtime.path().c_str(), 0755);
    const std::string dir = (m_logs / "logs").string();
    EXPECT_EQ(run({"-L" + dir, "-l1"}), 1);
    const std::string level1 = readFile(dir + "/" + appName() + "_1.log");
    EXPECT_NE(level1.find(" Single instance: " + m_runtime.path().string() +
                          " is not a private directory of this user\n"),
              std::string::npos)
        << level1;
}

TEST_F(Startup, UnusableLogDirectoriesShowOneStopBox) {
    testsupport::writeFile(m_logs / "plain", "x");
    // A first log file that can be neither moved to a backup nor created: it and all its
    // backups are directories that are not empty.
    for (const char* name : {"_0.log", "_0.LB0", "_0.LB1", "_0.LB2"}) {
        std::filesystem::create_directories(m_logs / "ok" / (appName() + name) / "x");
    }
    struct Case {
        std::string directory;
        int message;
    };
    const std::vector<Case> cases = {
        {(m_logs / "plain").string(), sendra::IDS_LOGPATH_IS_FILE},
        {"/dev/null", sendra::IDS_LOGPATH_IS_DEVICE},
        {(m_logs / "plain" / "below").string(), sendra::IDS_LOGPATH_INVALID},
        // The directory is fine, but a log file cannot be created in it.
        {(m_logs / "ok").string(), sendra::IDS_LOG_INIT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        m_boxes.shown.clear();
        m_boxes.styles.clear();
        EXPECT_EQ(run({"-L" + c.directory}), 1);
        const std::string text = c.message == sendra::IDS_LOG_INIT_FAILED
                                     ? std::string(sendra::StartupString(c.message))
                                     : message(c.message, c.directory);
        EXPECT_EQ(m_boxes.shown, std::vector<std::string>{text});
        EXPECT_EQ(m_boxes.styles, std::vector<unsigned>{sendra::MB_OK | sendra::MB_ICONSTOP});
    }
    // Logging switched off: nothing is checked, nothing shown.
    m_boxes.shown.clear();
    EXPECT_EQ(run({"-L" + (m_logs / "plain").string(), "-l"}), 1);
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(Startup, DebugSectionDecidesTheLogging) {
    sendra::SettingsStore store = sendra::SettingsStore::ForApplication(appName() + "Dbg");
    store.WriteInt("Debug", "Enable", 1);
    store.WriteString("Debug", "LogPath", (m_logs / "debug").string());
    EXPECT_EQ(run({"-iDbg", "-l", "-L/nonexistent/never"}), 1);
    EXPECT_TRUE(m_boxes.shown.empty());
    // Level 6: the level-2 line is there.
    EXPECT_NE(readFile(m_logs / "debug" / (appName() + "Dbg_2.log")).find("CmdShow: 1"),
              std::string::npos);
}

TEST_F(Startup, MainWindowGetsTheStartAndDecidesTheExitCode) {
    sendra::SettingsStore::ForApplication(appName()).WriteInt("Settings", "Tiny", 1);
    int calls = 0;
    auto window = [&](int code) {
        return [&, code](sendra::MainWindowStart& start) {
            ++calls;
            EXPECT_TRUE(start.tiny);
            EXPECT_EQ(start.dialogTemplate, sendra::MainWindowStart::IDD_SENDRA_TINY);
            EXPECT_TRUE(start.overwriteWarningOff);
            EXPECT_EQ(start.commandLine.files.Paths(),
                      std::vector<std::string>{platform::currentDirectory() + "/a.txt"});
            EXPECT_TRUE(start.app.Instance().HoldsLock());
            return code;
        };
    };
    EXPECT_EQ(run({"-l", "-f", "a.txt"}, window(0)), 0);
    EXPECT_EQ(run({"-l", "-f", "a.txt"}, window(4)), 4);
    EXPECT_EQ(run({"-l", "-f", "a.txt"}, window(-1)), 1);
    EXPECT_EQ(calls, 3);
}

TEST_F(Startup, AutomationStartSkipsTheSingleInstanceRule) {
    platform::InstanceLock held;
    ASSERT_EQ(held.acquire(platform::runtimeObjectPath(
                  m_runtime.path().string(), sendra::InstanceMutexName(appName()), ".lock")),
              platform::InstanceLock::Result::Acquired);
    bool registeredRunning = false;
    std::vector<std::string> argv = {"/opt/veltrix/sendra", "-Embedding", "-l"};
    CSendraApp app(argv);
    app.SetAutomationRegistrar([&](CSendraApp&, bool running) { registeredRunning = running; });
    app.SetMainWindowRunner([](sendra::MainWindowStart&) { return 0; });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(registeredRunning);
    EXPECT_EQ(app.RawCommandLine(), "- -l");
    EXPECT_FALSE(app.Instance().HoldsLock());
}

// The user's window holds the log files of the settings, and every client has a server of
// its own: a server takes the first set of files of its own that no other holds, and never
// shows a box (nobody would answer it while its client waits).
TEST_F(Startup, AutomationServersLogToFilesOfTheirOwnAndShowNoBox) {
    const std::string dir = (m_logs / "logs").string();
    std::filesystem::create_directories(dir);
    sendra::LogParams held;
    held.headerTitle = "held";
    held.logDir = dir;
    held.maxLevel = 6;
    held.appName = appName();
    sendra::CLogSystem window;
    ASSERT_TRUE(window.Open(held, true));
    held.appName = sendra::AutomationLogName(appName(), 1);
    sendra::CLogSystem firstServer;
    ASSERT_TRUE(firstServer.Open(held, true));

    EXPECT_EQ(run({"-Automation", "-L" + dir, "-l2"}), 1);
    EXPECT_TRUE(m_boxes.shown.empty());
    const std::string own = readFile(dir + "/" + appName() + "-automation-2_1.log");
    EXPECT_NE(own.find(" /opt/veltrix/sendra - -L" + dir + " -l2\n"), std::string::npos) << own;
    EXPECT_EQ(readFile(dir + "/" + appName() + "_1.log").find("/opt/veltrix/sendra"),
              std::string::npos);

    // A log folder it cannot use is said on standard error, not in a box.
    testsupport::writeFile(m_logs / "plain", "x");
    EXPECT_EQ(run({"-Automation", "-L" + (m_logs / "plain").string()}), 1);
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST(StartupText, AutomationSwitchAndRawCommandLine) {
    // Only a switch whose text begins with the word counts, as the switch table matches it;
    // a file name that merely contains "-Embedding" is a file name and stays as it is.
    struct Case {
        std::vector<std::string> args;
        const platform::PathStyle& style;
        bool automation;
        std::vector<std::string> shown;
    };
    const platform::PathStyle& posix = platform::kPosixStyle;
    const std::vector<Case> cases = {
        {{"-x", "-Automation", "/Embedding"}, posix, true, {"-x", "-", "/Embedding"}},
        {{"-Embeddingfoo"}, posix, true, {"-foo"}},
        {{"notes-Embedding.txt"}, posix, false, {"notes-Embedding.txt"}},
        {{"a -Automation.txt"}, posix, false, {"a -Automation.txt"}},
        {{"/Embedding"}, platform::kWindowsStyle, true, {"/"}},
        {{"-embedding"}, posix, false, {"-embedding"}},
        {{"--Embedding"}, posix, false, {"--Embedding"}},
        {{"-xEmbedding", ""}, posix, false, {"-xEmbedding", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = c.args;
        EXPECT_EQ(sendra::TakeAutomationSwitch(args, c.style), c.automation);
        EXPECT_EQ(args, c.shown);
    }

    const std::vector<std::string> args = {"plain",    "with blank", "",
                                           "quote\"d", "tail\\",     "sp ace\\"};
    const std::string line = sendra::JoinCommandLine(args);
    EXPECT_EQ(line, "plain \"with blank\" \"\" \"quote\\\"d\" tail\\ \"sp ace\\\\\"");
    std::vector<std::string> split = platform::splitCommandLine("prog " + line);
    split.erase(split.begin());
    EXPECT_EQ(split, args);
}

// The real program: its first log lines where the settings put the log.
TEST_F(Startup, RealProgramWritesItsFirstLogLines) {
    const std::string exe = std::string(std::getenv("VELTRIX_BIN_DIR")) + "/sendra";
    sendra::SettingsStore::ForApplication("sendra").WriteString("Logging", "LogPath",
                                                                m_logs.path().string());
    // Told to end after its job on a port that does not exist, a program with its window
    // (drawn nowhere, boxes to standard error) ends with the failed set-up, one without
    // windows after its start-up.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto r = platform::spawnProgram({exe, "-c/dev/ttyNOSUCHPORT", "-e", "file.txt"},
                                          platform::SpawnWait::Yes);
    EXPECT_EQ(r.exitCode, VELTRIX_SENDRA_HAS_WINDOW ? 3 : 1);
    EXPECT_NE(readFile(m_logs / "sendra_1.log")
                  .find(" " + exe + " -c/dev/ttyNOSUCHPORT -e file.txt\n"),
              std::string::npos);
    // The default level is 1: the level-2 line is not written.
    EXPECT_EQ(readFile(m_logs / "sendra_2.log").find("CmdShow"), std::string::npos);
}
