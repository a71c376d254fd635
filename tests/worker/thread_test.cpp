/*
 * Tests the command-queue thread base on a scripted subclass that records each command it takes
 * with its wait status, echoes it to a recording window and ends on the stop command 7. Tests post
 * commands, hold the body on events so the queue can fill, and poll the recorded commands with
 * waitUntil. Stop, Kill and destruction are checked for exit codes, state, the name registry,
 * priority and the serious-error line that OnKill writes to log file 2, with and without a running
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "RecordingSink.h"
#include "TestLog.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "sendra/worker/ThreadEx.h"
#include "sendra/xfer/XferMessages.h"

using namespace std::chrono_literals;
using sendra::CThread;
using sendra::CThreadEx;
using sendra::CThreadException;
using sendra::test::RecordingSink;
using sendra::test::ScopedAppLog;
using Lines = std::vector<std::string>;

namespace {

// Echoes carry this number so that the window's record lists, in order, each command the body
// took.
constexpr unsigned kEcho = sendra::WM_USER + 1;
// What the transfer worker's OnKill writes.
constexpr const char* kNotStopped = "Xfer thread could not be stopped regularly";

// A worker whose body records every command it takes, echoes it to the window and ends on
// command 7, unless told to ignore 7 (then only a Kill ends it). Its OnKill writes the
// line the transfer worker writes.
class ScriptedThread : public CThreadEx {
public:
    explicit ScriptedThread(sendra::IMessageSink* window = nullptr) : CThreadEx(window) {}
    // Called here rather than left to the base, so that OnKill still resolves to this class while
    // the thread is stopped.
    ~ScriptedThread() override { ShutDownThread(); }

    // Set before Start.
    std::atomic<bool> ignoreStop{false};  // may change while a let-go thread reads it
    // When set, a wait that sees no command in that time yields command 1 with status Timeout, as
    // WaitForCommandTimesOutWithCommand1 checks.
    std::optional<std::chrono::milliseconds> waitTime;
    // Returned by the body; StartTwice expects Stop to hand back 42.
    std::int32_t exitCode = 42;
    std::function<void(std::uint32_t)> onCommand;  // on the thread, after recording
    // Throws after the start hook and before any wait, so no command is recorded.
    bool throwInBody = false;

    // Index i of commands() and of statuses() belongs to the same wait.
    std::vector<std::uint32_t> commands() const {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    std::vector<WaitStatus> statuses() const {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    int kills() const { return m_kills; }
    int hooks() const { return m_hooks; }

protected:
    std::int32_t ThreadHandler() override {
        OnThreadStart();
        if (throwInBody) throw std::runtime_error("broken body");
        for (;;) {
            std::uint32_t command = 0;
            const WaitStatus status = WaitForCommand(command, waitTime);
            record(command, status);
            // Posted before the loop decides to end, so the stop command is echoed too: StartTwice
            // counts four posts for 2, 7, 2, 7.
            PostMessage(kEcho, command, 0, "echo");
            // With ignoreStop set, 7 ends the loop only once a kill was requested; until then the
            // body keeps waiting like a hung worker.
            if (command == sendra::kCommandStop && (!ignoreStop || IsKillRequested())) break;
            // Runs only for commands that did not end the loop, so a hook blocked on an event
            // keeps the thread inside one job while the test posts more.
            if (onCommand) onCommand(command);
        }
        OnThreadEnd();
        return exitCode;
    }

    // Counted so that tests can tell a kill that reached a live thread from one on an idle object,
    // where this is not called.
    void OnKill() override {
        ++m_kills;
        sendra::AppLog().LogSerious(2, kNotStopped);
    }
    int OnThreadStart() override { return ++m_hooks, 0; }
    int OnThreadEnd() override { return ++m_hooks, 0; }

private:
    // Both vectors grow under one lock so that they stay index-aligned.
    void record(std::uint32_t command, WaitStatus status) {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(command);
        m_statuses.push_back(status);
    }

    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_commands;
    std::vector<WaitStatus> m_statuses;
    std::atomic<int> m_kills{0};
    std::atomic<int> m_hooks{0};
};

// Polls about every millisecond for 2000 rounds, then checks once more so that a condition met at
// the very end still counts.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Stops a thread that obeys 7; the bound only matters when it does not.
std::int32_t stopOrFail(CThread& thread) {
    std::int32_t exitCode = 999;
    EXPECT_TRUE(thread.Stop(exitCode, 20));
    return exitCode;
}

// Counts rather than searches, so a test sees both the registration and its removal.
std::size_t registeredCount(const std::string& name) {
    const auto names = CThread::RegisteredNames();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

using Commands = std::vector<std::uint32_t>;

}  // namespace

TEST(Thread, StartTwiceThrowsAlreadyStartedAndAStoppedThreadStartsAgain) {
    RecordingSink window;
    ScriptedThread thread(&window);
    EXPECT_EQ(thread.GetState(), sendra::kStateReset);
    EXPECT_EQ(registeredCount("CThreadEx"), 0u);

    thread.Start();
    EXPECT_EQ(thread.GetState(), sendra::kStateStarted);
    EXPECT_TRUE(thread.IsAlive());
    EXPECT_EQ(thread.GetExitCode(), CThread::kStillActive);
    EXPECT_EQ(registeredCount("CThreadEx"), 1u);
    // A second Start on a live thread throws kAlreadyStarted, and the exception points back at
    // this object.
    try {
        thread.Start();
        FAIL() << "a running thread was started again";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.GetCode(), CThreadException::kAlreadyStarted);
        EXPECT_EQ(e.GetErrorMessage(), "Thread is already started!");
        EXPECT_EQ(e.GetThread(), &thread);
    }

    EXPECT_EQ(stopOrFail(thread), 42);
    EXPECT_FALSE(thread.IsAlive());
    EXPECT_EQ(thread.GetState(), sendra::kStateReset);
    EXPECT_EQ(registeredCount("CThreadEx"), 0u);

    thread.Start();
    EXPECT_EQ(stopOrFail(thread), 42);
    // Each run takes the start command 2 first and, last, the 7 that Stop posts.
    EXPECT_EQ(thread.commands(), (Commands{2, 7, 2, 7}));
    EXPECT_EQ(thread.hooks(), 4);  // start and end hook of both runs

    const auto posted = window.messages();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0], (sendra::WindowMessage{kEcho, 2, 0, "echo"}));
    EXPECT_EQ(posted[3], (sendra::WindowMessage{kEcho, 7, 0, "echo"}));
}

TEST(Thread, EqualConsecutiveCommandsCollapseOthersQueueInOrder) {
    platform::Event gate;
    ScriptedThread thread;
    // The first job (2) holds the body, so every command posted below queues up behind it.
    thread.onCommand = [&](std::uint32_t command) {
        if (command == sendra::kCommandStart) gate.wait(2s);
    };
    thread.Start();
    ASSERT_TRUE(waitUntil([&] { return thread.commands().size() == 1; }));  // 2 taken
    // Trace: 9,9 collapse into one 9; 10 and 9 stay; 0 is dropped; 15,15 collapse into one 15;
    // then PostCommandFirst puts 3 at the front.
    for (std::uint32_t command : {9, 9, 10, 9, 0, 15, 15}) thread.PostCommand(command);
    EXPECT_TRUE(thread.PostCommandFirst(sendra::kCommandRun));
    // The counted form says which commands got a job of their own.
    std::vector<bool> counted;
    for (std::uint32_t command : {13, 13, 0, 9})
        counted.push_back(thread.PostCommandCounted(command));
    // The first 13 queues; the second equals the tail and collapses; 0 is refused; 9 differs from
    // 13 and queues.
    EXPECT_EQ(counted, (std::vector<bool>{true, false, false, true}));
    gate.set();
    stopOrFail(thread);
    EXPECT_EQ(thread.commands(), (Commands{2, 3, 9, 10, 9, 15, 13, 9, 7}));
}

TEST(Thread, CommandPostedDuringItsOwnJobRunsOnceMore) {
    platform::Event inJob, release;
    ScriptedThread thread;
    // Only the first 9 blocks, so the repeat it leads to runs straight through.
    thread.onCommand = [&, first = true](std::uint32_t command) mutable {
        if (command != sendra::kJobTransmit || !first) return;
        first = false;
        inJob.set();
        release.wait(2s);
    };
    thread.Start();
    thread.PostCommand(sendra::kJobTransmit);
    ASSERT_TRUE(inJob.wait(2s));
    // Two posts while the first 9 still runs collapse into one further 9: not two and not none.
    thread.PostCommand(sendra::kJobTransmit);
    thread.PostCommand(sendra::kJobTransmit);
    release.set();
    stopOrFail(thread);
    EXPECT_EQ(thread.commands(), (Commands{2, 9, 9, 7}));
}

TEST(Thread, WithoutAThreadEveryOperationAnswersAtOnce) {
    ScopedAppLog log;
    ASSERT_TRUE(log.opened());
    ScriptedThread thread;
    std::int32_t exitCode = 999;
    // With no thread, Stop succeeds at once and hands back the initial exit code.
    EXPECT_TRUE(thread.Stop(exitCode, 5));
    EXPECT_EQ(exitCode, CThread::kExitCodeInitial);

    EXPECT_EQ(thread.GetPriority(), CThread::kPriorityError);
    EXPECT_EQ(thread.GetPriority(), 2147483647);
    EXPECT_FALSE(thread.SetPriority(platform::priority::Highest));
    EXPECT_FALSE(thread.IsAlive());
    EXPECT_EQ(thread.GetThreadId(), 0);
    EXPECT_NO_THROW(thread.PostCommand(sendra::kJobTransmit));
    EXPECT_FALSE(thread.PostCommandCounted(sendra::kJobTransmit));
    std::string error = "stale";
    // Without a thread, this form reports success and clears the error text.
    EXPECT_TRUE(thread.PostCommand(sendra::kJobTransmit, error));
    EXPECT_EQ(error, "");
    std::uint32_t command = 99;
    EXPECT_FALSE(thread.GetCommand(command));
    EXPECT_EQ(command, 0u);
    command = 99;
    // Even a zero wait fails at once and sets the command to 0.
    EXPECT_EQ(thread.WaitForCommand(command, 0ms), CThread::WaitStatus::Failed);
    EXPECT_EQ(command, 0u);

    // Here Kill only records the exit code: OnKill is not called and nothing reaches the log.
    thread.Kill(5);
    EXPECT_EQ(thread.GetExitCode(), 5);
    EXPECT_EQ(thread.kills(), 0);
    EXPECT_EQ(log.lines(2), Lines{});
}

TEST(Thread, StopGivesUpOnAThreadThatIgnoresStopAndKillLetsItGo) {
    RecordingSink window;
    ScopedAppLog log;
    ASSERT_TRUE(log.opened());
    ScriptedThread thread(&window);
    thread.ignoreStop = true;
    thread.Start();

    std::int32_t exitCode = 999;
    platform::Stopwatch watch;
    EXPECT_FALSE(thread.Stop(exitCode, 5));
    // A bound of 5 must cost at least 400 ms of real waiting before Stop gives up.
    EXPECT_GE(watch.elapsedMs(), 400.0);  // it did wait its five units
    EXPECT_EQ(exitCode, CThread::kStillActive);
    EXPECT_TRUE(thread.IsAlive());
    // The first 7, posted by Stop, has been taken and ignored.
    ASSERT_TRUE(waitUntil([&] { return thread.commands().size() == 2; }));
    const std::size_t postedBeforeKill = window.messages().size();

    // After Kill the object reports no thread and exit code 0, and OnKill runs once, writing the
    // single serious line to file 2.
    thread.Kill(0, false);
    EXPECT_FALSE(thread.IsAlive());
    EXPECT_EQ(thread.GetExitCode(), 0);
    EXPECT_EQ(thread.GetPriority(), CThread::kPriorityError);
    EXPECT_EQ(thread.kills(), 1);
    EXPECT_EQ(log.lines(2), Lines{"[2] SERIOUS ERROR: Xfer thread could not be stopped regularly"});

    // The thread that was let go takes a last 7 and ends; it posts nothing more.
    ASSERT_TRUE(waitUntil([&] { return thread.commands().size() == 3; }));
    // With the kill requested, the body obeys a further 7 and leaves the loop.
    EXPECT_EQ(thread.commands(), (Commands{2, 7, 7}));
    // The body still calls PostMessage for that last 7, yet the window's count stays as it was
    // before the Kill.
    EXPECT_EQ(window.messages().size(), postedBeforeKill);

    // The object can be started again while the old thread may still be on its way out.
    thread.ignoreStop = false;
    // The same object starts again even while the let-go thread may still be ending.
    thread.Start();
    EXPECT_EQ(stopOrFail(thread), 42);
    EXPECT_EQ(thread.kills(), 1);
}

TEST(Thread, WaitForCommandTimesOutWithCommand1) {
    ScriptedThread thread;
    thread.waitTime = 5ms;
    thread.Start();
    ASSERT_TRUE(waitUntil([&] { return thread.commands().size() >= 2; }));
    stopOrFail(thread);
    const auto commands = thread.commands();
    const auto statuses = thread.statuses();
    EXPECT_EQ(commands[0], sendra::kCommandStart);
    EXPECT_EQ(statuses[0], CThread::WaitStatus::Command);
    EXPECT_EQ(commands[1], sendra::kCommandTimeout);
    EXPECT_EQ(statuses[1], CThread::WaitStatus::Timeout);
    EXPECT_EQ(commands.back(), sendra::kCommandStop);
}

TEST(Thread, PriorityIsRememberedPerThreadEvenWhereTheSystemRefusesIt) {
    platform::Event gate;
    ScriptedThread thread;
    // Every command blocks the body, so the thread stays alive while its priority is read and set.
    thread.onCommand = [&](std::uint32_t) { gate.wait(2s); };
    thread.Start();
    EXPECT_EQ(thread.GetPriority(), platform::priority::Normal);
    EXPECT_TRUE(thread.SetPriority(platform::priority::Highest));
    EXPECT_EQ(thread.GetPriority(), platform::priority::Highest);
    // A refused value leaves the remembered priority as it was.
    EXPECT_FALSE(thread.SetPriority(3));
    EXPECT_EQ(thread.GetPriority(), platform::priority::Highest);
    EXPECT_TRUE(thread.SetPriority(platform::priority::Normal));
    EXPECT_EQ(thread.GetPriority(), platform::priority::Normal);
    gate.set();
    stopOrFail(thread);
    // After Stop there is no thread, so the error value is back.
    EXPECT_EQ(thread.GetPriority(), CThread::kPriorityError);
}

TEST(Thread, ExceptionFromTheBodyEndsTheThreadWithExitCodeMinus1) {
    ScopedAppLog log;
    ASSERT_TRUE(log.opened());
    ScriptedThread thread;
    thread.throwInBody = true;
    thread.Start();
    // The exception ends the thread by itself; Stop then only collects exit code -1.
    ASSERT_TRUE(waitUntil([&] { return !thread.IsAlive(); }));
    std::int32_t exitCode = 0;
    EXPECT_TRUE(thread.Stop(exitCode, 5));
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(log.lines(2),
              Lines{"[2] SERIOUS ERROR: CThreadEx::ThreadHandler exception: broken body"});
}

TEST(Thread, DestroyingARunningThreadEndsIt) {
    ScopedAppLog log;
    ASSERT_TRUE(log.opened());
    auto thread = std::make_unique<ScriptedThread>();
    thread->ignoreStop = true;
    thread->Start();
    ASSERT_TRUE(waitUntil([&] { return thread->commands().size() == 1; }));
    thread.reset();  // lets the thread go and waits for it; must not hang
    // The destructor's ShutDownThread cannot stop a body that ignores 7, so OnKill runs and writes
    // its line.
    EXPECT_EQ(log.lines(2), Lines{std::string("[2] SERIOUS ERROR: ") + kNotStopped});
    EXPECT_EQ(registeredCount("CThreadEx"), 0u);
}
