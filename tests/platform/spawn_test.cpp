/*
 * Checks splitCommandLine against the Windows splitting rules, and spawnCommandLine and
 * spawnProgram on real children. It covers exit codes, error codes for missing programs and empty
 * commands, descriptors not passed to the child, reaping of children nobody waits for, and the
 * callback that reports how a child ended.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "support/TempDir.h"

using platform::splitCommandLine;
using Args = std::vector<std::string>;

namespace {

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    struct Case {
        const char* line;
        Args args;
    };
    // Backslashes are literal unless a quote follows. 2n backslashes before a quote give n and
    // toggle quoting, while 2n+1 give n and a literal quote; a\\\"b thus gives a\"b. A doubled
    // quote inside quotes is one literal quote. An unterminated quote runs to the end of the line.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"sendra a b", {"sendra", "a", "b"}},
        {"  sendra \t a   b  ", {"sendra", "a", "b"}},
        {R"("/opt/my apps/sendra" /home/u/cscpkt.ini)",
         {"/opt/my apps/sendra", "/home/u/cscpkt.ini"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a" "b)", {"p", "a b"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p "a""b")", {"p", "a\"b"}},
        {R"(p \"a\")", {"p", "\"a\""}},
        {R"(p a\\\"b)", {"p", "a\\\"b"}},
        {R"(p "a\\" b)", {"p", "a\\", "b"}},
        {R"(p a\\b c\)", {"p", "a\\\\b", "c\\"}},
        {R"(p "unterminated  blanks)", {"p", "unterminated  blanks"}},
        {R"(C:\dir\"prog x" y)", {"C:\\dir\\prog x", "y"}},
        {R"(p -dC:\xfer\ -L)", {"p", "-dC:\\xfer\\", "-L"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST(Spawn, RunsARealProgramWithItsArgumentsAndExitCode) {
    testsupport::TempDir dir;
    const auto out = dir / "args";
    // sh receives the script, then $0 set to the output path, then the arguments "a b", c"d and
    // the empty string. printf writes each argument followed by '|', giving a b|c"d|| and exit
    // code 7.
    const auto result = platform::spawnCommandLine(
        R"(sh -c "printf '%s|' \"$@\" > \"$0\"; exit 7" )" + out.string() + R"( "a b" c\"d "")",
        platform::SpawnWait::Yes);
    EXPECT_EQ(result.error, platform::err::Success);
    EXPECT_GT(result.pid, 0);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(testsupport::readFile(out), "a b|c\"d||");
}

TEST(Spawn, MissingProgramGivesFileNotFoundAndEmptyCommandInvalidParameter) {
    EXPECT_EQ(platform::spawnProgram({"veltrix-no-such-program"}).error,
              platform::err::FileNotFound);
    EXPECT_EQ(platform::spawnProgram({"/nonexistent/dir/prog"}).error, platform::err::FileNotFound);
    // A line of blanks splits to no arguments, which is refused as InvalidParameter.
    EXPECT_EQ(platform::spawnCommandLine("   ").error, platform::err::InvalidParameter);
}

TEST(Spawn, ChildInheritsNoDescriptorsBeyondTheStandardOnes) {
    // Descriptor 57 lacks close-on-exec. The child still must not see it (test exits 1), while its
    // stdout is present (exit 0).
    const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 57), 57);
    ::close(fd);
    const auto probe = [](const char* path) {
        return platform::spawnProgram({"sh", "-c", std::string("test -e ") + path},
                                      platform::SpawnWait::Yes)
            .exitCode;
    };
    EXPECT_EQ(probe("/proc/self/fd/57"), 1);
    EXPECT_EQ(probe("/proc/self/fd/1"), 0);
    ::close(57);
}

TEST(Spawn, AChildNotWaitedForIsReapedWhenItEnds) {
    // Not waited for; the loop below gives the child up to five seconds to end and be reaped.
    const auto result = platform::spawnProgram({"true"});
    ASSERT_EQ(result.error, platform::err::Success);
    // A zombie still answers kill(pid, 0); a reaped child does not.
    for (int i = 0; i < 500 && ::kill(result.pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(::kill(result.pid, 0), 0);
}

TEST(Spawn, AWatchedChildReportsHowItEndedWithoutAnyoneWaiting) {
    struct Case {
        Args argv;
        int code;
    };
    // A death by signal is reported as 128 plus the signal number, as a shell reports it.
    const Case cases[] = {
        {{"sh", "-c", "exit 3"}, 3},
        {{"true"}, 0},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<int> seen;
        // The callback can arrive after spawnProgram returns, so its result is handed over under a
        // mutex and awaited with a timeout.
        const auto result = platform::spawnProgram(c.argv, [&](int code) {
            std::lock_guard lock(mutex);
            seen = code;
            changed.notify_all();
        });
        ASSERT_EQ(result.error, platform::err::Success);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.has_value(); }));
        EXPECT_EQ(*seen, c.code) << c.argv.back();
    }
    bool called = false;
    EXPECT_EQ(
        platform::spawnProgram({"veltrix-no-such-program"}, [&](int) { called = true; }).error,
        platform::err::FileNotFound);
    // When the spawn itself fails, the callback is never called.
    EXPECT_FALSE(called);
}

}  // namespace
