#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/InstanceLock.h"
#include "platform/Spawn.h"
#include "sendra/CopyDataHandler.h"
#include "sendra/DragDrop.h"
#include "sendra/ForwardedCommandLine.h"
#include "sendra/SingleInstance.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using sendra::CopyDataListener;
using sendra::SingleInstance;
using testsupport::TempDir;

namespace {

// Every test gets its own runtime and configuration directories, so that locks, sockets
// and settings of one test (or of a real sendra of the user) never meet another's.
class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        // A window's start writes its automation service file there.
        ::setenv("XDG_DATA_HOME", m_config.path().c_str(), 1);
    }

    TempDir m_runtime;
    TempDir m_config;
};

// What the running window's listener received.
struct Received {
    std::mutex lock;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> messages;

    CopyDataListener::Handler handler(std::int32_t answer = 1) {
        return [this, answer](std::uint32_t id, std::vector<std::uint8_t> data) {
            std::lock_guard g(lock);
            messages.emplace_back(id, std::move(data));
            return answer;
        };
    }
    std::vector<std::string> onlyArgv() {
        std::lock_guard g(lock);
        EXPECT_EQ(messages.size(), 1u);
        if (messages.empty()) return {};
        EXPECT_EQ(messages[0].first, sendra::kForwardedCommandLineId);
        const auto& r = messages[0].second;
        return sendra::ParseForwardedRecord(r.data(), r.size())
            .value_or(std::vector<std::string>{});
    }
};

std::string binary(const std::string& name) {
    const char* dir = std::getenv("VELTRIX_BIN_DIR");
    return std::string(dir != nullptr ? dir : "") + "/" + name;
}

// How a start of its own ends that is told to end after its job (-e) on a port that does
// not exist: a program with its window fails the port's set-up (3); one built without
// windows ends after its start-up with 1.
constexpr int kOwnStartOnMissingPort = VELTRIX_SENDRA_HAS_WINDOW ? 3 : 1;
constexpr const char* kMissingPort = "-c/dev/ttyNOSUCHPORT";

int runSendra(std::vector<std::string> argv) {
    // A window it opens is drawn nowhere and asks nobody: its boxes go to standard error.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const platform::SpawnResult r = platform::spawnProgram(argv, platform::SpawnWait::Yes);
    EXPECT_EQ(r.error, platform::err::Success);
    return r.exitCode;
}

}  // namespace

TEST_F(Instance, NamesAndObjectPaths) {
    EXPECT_EQ(sendra::InstanceMutexName("sendra2"),
              "SENDRA2_ZMT_1CD34367_0B9F_11D4_BC0D_006008CCD137");
    const std::string dir = m_runtime.path().string();
    EXPECT_EQ(platform::runtimeDirectory(), dir);
    EXPECT_EQ(platform::runtimeObjectPath(dir, "A/../b", ".sock"), dir + "/A%2F..%2Fb.sock");
    const std::string longName(300, 'N');
    const std::string p1 = platform::runtimeObjectPath(dir, longName, ".sock");
    const std::string p2 = platform::runtimeObjectPath(dir, longName + "x", ".sock");
    EXPECT_LE(p1.size(), 107u);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1.rfind(dir + "/", 0), 0u);
}

TEST_F(Instance, RuntimeDirectoryMustBePrivate) {
    ::chmod(m_runtime.path().c_str(), 0755);
    const platform::RuntimeDirectoryChoice choice =
        platform::chooseRuntimeDirectory(platform::runtimeDirectoryCandidates());
    EXPECT_NE(choice.path, m_runtime.path().string());
    ASSERT_FALSE(choice.rejected.empty());
    EXPECT_EQ(choice.rejected.front(), m_runtime.path().string());
    struct stat st {};
    ASSERT_EQ(::lstat(choice.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// Without the session's variable (cron, sudo, ssh) a start must still find the directory
// a desktop start uses, and a directory another user made in its place must not switch the
// rule off silently: it is passed over and named, and a directory of our own is created.
TEST(RuntimeDirectory, CandidatesInOrderOnlyPrivateOnesCount) {
    TempDir root;
    const auto dir = [&](const std::string& name, int mode) {
        const std::string p = (root / name).string();
        std::filesystem::create_directory(p);
        ::chmod(p.c_str(), static_cast<mode_t>(mode));
        return p;
    };
    const std::string good = dir("good", 0700);
    const std::string open = dir("open", 0755);
    const std::string missing = (root / "missing").string();
    const std::string created = (root / "home" / ".local" / "state" / "Talvern").string();
    // A directory of another user; as an ordinary user the mode check stands in for it.
    std::string foreign = dir("foreign", 0700);
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    } else {
        ::chmod(foreign.c_str(), 0777);
    }
    const std::string link = (root / "link").string();
    std::filesystem::create_directory_symlink(good, link);

    struct Case {
        const char* what;
        platform::RuntimeDirectoryCandidates candidates;
        std::string path;
        std::vector<std::string> rejected;
    };
    const std::vector<Case> cases = {
        {"variable", {good, open, missing, created}, good, {}},
        {"relative variable", {"run", good, missing, created}, good, {}},
        {"session directory without the variable", {"", good, missing, created}, good, {}},
        {"open variable", {open, good, missing, created}, good, {open}},
        {"link", {link, "", foreign, created}, created, {link, foreign}},
        {"planted /tmp directory", {"", missing, foreign, created}, created, {foreign}},
        {"nothing usable", {"", missing, foreign, open}, "", {foreign, open}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::RuntimeDirectoryChoice got = platform::chooseRuntimeDirectory(c.candidates);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.rejected, c.rejected);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Instance, OneLockPerNameAndSecondStartWaitsOnceForTheWindow) {
    SingleInstance first("sendra");
    EXPECT_EQ(first.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    EXPECT_TRUE(first.HoldsLock());
    SingleInstance other("sendraTwo");
    EXPECT_EQ(other.Apply({"sendra", "-iTwo"}), SingleInstance::Result::FirstInstance);

    // The lock is held but no window listens: one wait of 2000 ms, then give up.
    platform::VirtualClock clock;
    SingleInstance second("sendra");
    EXPECT_EQ(second.Apply({"sendra", "a.txt"}, clock), SingleInstance::Result::NotReachable);
    EXPECT_EQ(clock.now(), std::chrono::milliseconds(2000));
    EXPECT_FALSE(second.HoldsLock());
}

TEST_F(Instance, HandOverInProcess) {
    SingleInstance first("sendra");
    ASSERT_EQ(first.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    Received received;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(first.SocketPath(), received.handler()), platform::err::Success);
    struct stat st {};
    ASSERT_EQ(::stat(first.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    platform::VirtualClock clock;
    SingleInstance second("sendra");
    EXPECT_EQ(second.Apply({"/usr/bin/sendra", "-e", "x y.txt"}, clock),
              SingleInstance::Result::HandedOver);
    EXPECT_EQ(clock.now(), platform::Duration(0));
    EXPECT_EQ(received.onlyArgv(), (std::vector<std::string>{"/usr/bin/sendra", "-e", "x y.txt"}));

    listener.Stop();
    EXPECT_FALSE(std::filesystem::exists(first.SocketPath()));
}

// 50,000 files in one hand-over: the running instance answers before it works through the
// list, and taking the list grows with its length only, so the sender sees the hand-over
// succeed within its 3000 ms and every file arrives once.
TEST_F(Instance, LongFileListIsHandedOverWithinTheSendersLimit) {
    SingleInstance first("sendra");
    ASSERT_EQ(first.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    const sendra::CSendraCommandLineInfo::Context self{"/usr/bin/sendra", "/usr/bin/", "/srv",
                                                      platform::kPosixStyle};
    sendra::CDragDrop windowFiles;
    platform::Event done;
    sendra::ForwardedCommand outcome;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(first.SocketPath(),
                             [&](std::uint32_t id, std::vector<std::uint8_t> data) {
                                 return sendra::ForwardedCommandLineReply(
                                     id, data, self, windowFiles,
                                     [&](const sendra::ForwardedCommand& c) {
                                         outcome = c;
                                         done.set();
                                     });
                             }),
              platform::err::Success);

    std::vector<std::string> argv = {"/usr/bin/sendra", "-e"};
    constexpr int kFiles = 50000;
    for (int i = 0; i < kFiles; ++i) argv.push_back("/data/batch/file" + std::to_string(i) + ".dat");
    argv.push_back("/data/batch/file7.dat");  // a duplicate is taken once
    SingleInstance second("sendra");
    EXPECT_EQ(second.Apply(argv), SingleInstance::Result::HandedOver);
    ASSERT_TRUE(done.wait(60s));
    EXPECT_EQ(outcome.action, sendra::ForwardedCommand::Action::Transmit);
    EXPECT_TRUE(outcome.endAfterJob);
    const std::vector<std::string> paths = windowFiles.Paths();
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(paths.front(), "/data/batch/file0.dat");
    EXPECT_EQ(paths.back(), "/data/batch/file49999.dat");
}

TEST_F(Instance, SenderGivesUpOnAHungWindow) {
    const std::string path = (m_runtime / "hung.sock").string();
    platform::Event release;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(path,
                             [&](std::uint32_t, std::vector<std::uint8_t>) {
                                 release.wait(5s);
                                 return 1;
                             }),
              platform::err::Success);
    EXPECT_EQ(sendra::SendCopyData(path, 1, {1, 2, 3}, 100ms), sendra::SendResult::Failed);
    release.set();
    std::int32_t answer = 0;
    EXPECT_EQ(sendra::SendCopyData(path, 1, {}, 2000ms, &answer), sendra::SendResult::Delivered);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(sendra::SendCopyData((m_runtime / "nobody.sock").string(), 1, {}, 100ms),
              sendra::SendResult::NoListener);
}

TEST_F(Instance, ListenerDropsOversizedAndStalledMessages) {
    const std::string path = (m_runtime / "l.sock").string();
    Received received;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(path, received.handler()), platform::err::Success);
    {
        platform::LocalStream s = platform::LocalStream::connectTo(path);
        const std::uint8_t header[8] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
        ASSERT_TRUE(s.sendAll(header, sizeof header, platform::deadlineAfter(1s)));
        std::uint8_t reply[4];
        EXPECT_FALSE(s.receiveExact(reply, sizeof reply, platform::deadlineAfter(1s)));
    }
    std::int32_t answer = 0;
    EXPECT_EQ(sendra::SendCopyData(path, 7, {9}, 1000ms, &answer), sendra::SendResult::Delivered);
    std::lock_guard g(received.lock);
    ASSERT_EQ(received.messages.size(), 1u);
    EXPECT_EQ(received.messages[0].first, 7u);
}

// A real second sendra hands its command line to a listener that stands in for the running
// main window (the same listener and receiving code the window uses).
TEST_F(Instance, SecondProcessHandsOverAndEndsWithZero) {
    SingleInstance running("sendra");
    ASSERT_EQ(running.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    Received received;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(running.SocketPath(), received.handler()), platform::err::Success);

    const std::string exe = binary("sendra");
    EXPECT_EQ(runSendra({exe, "-e", "rel.txt", "-b19200", "/tmp/abs.txt"}), 0);
    const std::vector<std::string> argv = received.onlyArgv();
    // A relative name goes over resolved against the second start's own directory.
    const std::string rel = (std::filesystem::current_path() / "rel.txt").string();
    EXPECT_EQ(argv, (std::vector<std::string>{exe, "-e", rel, "-b19200", "/tmp/abs.txt"}));

    // The running program applies it by its own rules.
    sendra::CDragDrop windowFiles;
    const auto applied = sendra::HandleForwardedCommandLine(
        sendra::kForwardedCommandLineId, sendra::BuildForwardedRecord(argv),
        {"/opt/veltrix/sendra", "/opt/veltrix/", "/srv", platform::kPosixStyle}, windowFiles);
    EXPECT_EQ(applied.action, sendra::ForwardedCommand::Action::Transmit);
    EXPECT_TRUE(applied.endAfterJob);
    EXPECT_EQ(windowFiles.Paths(), (std::vector<std::string>{rel, "/tmp/abs.txt"}));
}

TEST_F(Instance, SecondProcessUnderAnotherArgv0IsIgnoredYetEndsWithZero) {
    SingleInstance running("sendra");
    ASSERT_EQ(running.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    sendra::CDragDrop windowFiles;
    const sendra::CSendraCommandLineInfo::Context self{binary("sendra"), "/x/", "/x",
                                                       platform::kPosixStyle};
    sendra::ForwardedCommand seen;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(running.SocketPath(),
                             [&](std::uint32_t id, std::vector<std::uint8_t> data) {
                                 seen = sendra::HandleForwardedCommandLine(id, data, self,
                                                                           windowFiles);
                                 return seen.answer;
                             }),
              platform::err::Success);
    TempDir links;
    const std::string alias = (links / "othername").string();
    std::filesystem::create_symlink(binary("sendra"), alias);
    EXPECT_EQ(runSendra({alias, "/tmp/a.txt"}), 0);
    listener.Stop();
    EXPECT_EQ(seen.action, sendra::ForwardedCommand::Action::Ignored);
    EXPECT_TRUE(windowFiles.IsEmpty());
}

TEST_F(Instance, RunningButUnreachableEndsWithOneAfterTheWait) {
    SingleInstance running("sendra");
    ASSERT_EQ(running.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    EXPECT_EQ(runSendra({binary("sendra"), "/tmp/a.txt"}), 1);
}

TEST_F(Instance, EndAloneWithNothingRunningEndsWithZeroAtOnce) {
    EXPECT_EQ(runSendra({binary("sendra"), "-e"}), 0);
    // It did not start a program that would hold the name.
    SingleInstance after("sendra");
    EXPECT_EQ(after.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    EXPECT_FALSE(std::filesystem::exists(m_config / "Talvern"));
}

TEST_F(Instance, InstanceSuffixesAreIndependent) {
    SingleInstance running("sendra");
    ASSERT_EQ(running.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    // "sendraTwo" does not run: this start is a first instance of its own, runs its start-up
    // (logging off) and ends by itself: it is not handed over (that would be 0).
    EXPECT_EQ(runSendra({binary("sendra"), "-iTwo", "-l", "-e", kMissingPort}),
              kOwnStartOnMissingPort);

    SingleInstance two("sendraTwo");
    ASSERT_EQ(two.Apply({"sendra"}), SingleInstance::Result::FirstInstance);
    Received received;
    CopyDataListener listener;
    ASSERT_EQ(listener.Start(two.SocketPath(), received.handler()), platform::err::Success);
    EXPECT_EQ(runSendra({binary("sendra"), "-eTwo"}), 0);
    EXPECT_EQ(received.onlyArgv(), (std::vector<std::string>{binary("sendra"), "-eTwo"}));
}
