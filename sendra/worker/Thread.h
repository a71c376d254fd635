#pragma once
// One operating-system thread with a queue of numbered commands. The owner starts the
// thread, posts commands to it, asks it to stop within a time limit and, as a last resort,
// lets it go with Kill. The thread body (ThreadHandler) takes the commands with
// WaitForCommand.
//
// Linux has no safe way to end a thread from outside, so Kill is cooperative: the object
// forgets the thread at once (it can be started again, the exit code is the one given to
// Kill, OnKill runs), and the thread that was let go sees only command 7 (stop) from then
// on, WaitForCommand returns at once, IsKillRequested is true on it, and it must return
// from ThreadHandler at its next check. Until it has returned its memory is still in use:
// the destructor waits for it, and a derived class whose body uses its own members must
// call ShutDownThread() in its own destructor.
//
// Thread safety: one process-wide lock guards every operation that touches the thread, the
// command queue or the state; every member may be called from any thread. The lock is
// never held while Stop waits or while the body waits for a command.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/NativeThread.h"
#include "sendra/worker/ThreadException.h"

namespace sendra {

// The thread's own command codes; the owner's commands (the worker's jobs) follow them.
enum ThreadCommand : std::uint32_t {
    kCommandNone = 0,     // never queued
    kCommandTimeout = 1,  // WaitForCommand's answer when its wait timed out
    kCommandStart = 2,    // queued by Start
    kCommandRun = 3,      // queued at the head by 2 and 5
    kCommandSuspend = 4,  // not posted by this program
    kCommandResume = 5,   // not posted by this program
    kCommandStop = 7,     // queued by Stop; ends the worker's loop
};

// Thread states that commands 3 to 5 move (a started thread is in state 0, a reset one 1).
inline constexpr std::int32_t kStateStarted = 0;
inline constexpr std::int32_t kStateReset = 1;
inline constexpr std::int32_t kStateRunning = 2;
inline constexpr std::int32_t kStateSuspended = 3;
inline constexpr std::int32_t kStateResumed = 4;

class CThread {
public:
    // The exit code of an object that never ran a thread.
    static constexpr std::int32_t kExitCodeInitial = -2;
    // The exit code while the thread still runs.
    static constexpr std::int32_t kStillActive = 259;
    // GetPriority without a thread.
    static constexpr int kPriorityError = 2147483647;
    // Stop waits in units of this length.
    static constexpr std::chrono::milliseconds kStopWaitUnit{100};

    enum class WaitStatus {
        Failed,   // commands are disabled or the thread was never started; command 0
        Command,  // a command was taken
        Timeout,  // the wait timed out; command 1
    };

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    // Lets a running thread go (Kill(0, true)) and waits until every thread this object
    // started has returned.
    virtual ~CThread();

    virtual const char* GetRuntimeClassName() const { return "CThread"; }

    // Creates and starts the thread and queues command 2. Throws CThreadException: code 2
    // ("Thread is already started!") while a thread runs, 4 when the command event cannot
    // be created, 1 when the thread cannot be created, 5 when command 2 cannot be queued.
    void Start();

    // Queues command 7 and waits until the thread has ended, at most waitUnits times 100 ms
    // (-1: without limit). exitCode receives the last known exit code (kStillActive while
    // the thread runs). True when no thread runs any more; without a thread at once true
    // with the stored exit code. Throws CThreadException code 5 when 7 cannot be queued.
    bool Stop(std::int32_t& exitCode, int waitUnits = -1);

    // Lets the thread go (see above), stores exitCode as the exit code, resets the object
    // and calls OnKill; without a thread only stores the exit code. Letting a thread go
    // cannot fail, so code 3 is never raised; noThrow is kept for the callers' sake.
    void Kill(std::int32_t exitCode = 0, bool noThrow = false);

    // Queues a command. Nothing is queued, and the result is true, when commands are
    // disabled, the thread was never started, the command is 0, or the command equals the
    // last queued one (equal consecutive commands collapse). False with a text when the
    // command could not be queued.
    bool PostCommand(std::uint32_t command, std::string& errorText);
    // The same, but does nothing without a thread and throws CThreadException code 5 when
    // queueing fails.
    void PostCommand(std::uint32_t command);
    // The throwing form, telling whether the command went into the queue as one of its own:
    // false when nothing was queued (no thread, commands disabled) or when it collapsed into
    // the equal command queued last, which then stands for both.
    bool PostCommandCounted(std::uint32_t command);
    // Puts a command at the head of the queue; true when queued.
    bool PostCommandFirst(std::uint32_t command);
    // Takes the oldest command; false with command 0 when there is none.
    bool GetCommand(std::uint32_t& command);
    // Takes the oldest command or waits for one (nullopt: without limit). Each wake-up
    // that finds the queue empty waits the whole time again.
    WaitStatus WaitForCommand(std::uint32_t& command,
                              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Sets one of the priority levels of platform/NativeThread.h; false without a thread or
    // for another value. The system applies the level where the user may (raising needs
    // the right to); where it refuses, the level is still remembered and reported.
    bool SetPriority(int priority);
    // The level last set (0 for a new thread), or kPriorityError without a thread.
    int GetPriority() const;

    // True while the object owns a running thread; then also stores kStillActive as the
    // exit code.
    bool IsAlive();
    std::int32_t GetExitCode() const;
    // 1 after construction and every reset, 0 after a successful start; commands 3 to 5
    // move it.
    std::int32_t GetState() const;
    void SetState(std::int32_t state);
    const std::string& GetName() const { return m_name; }
    // The kernel's id of the running thread; 0 without one or before it has begun.
    platform::ThreadId GetThreadId() const;

    // True on a thread of this object that Kill has let go: it must return from its body.
    bool IsKillRequested() const;

    // Names of the threads that run now with name registration on, sorted.
    static std::vector<std::string> RegisteredNames();

protected:
    explicit CThread(bool commandsEnabled = false, bool registerName = false,
                     std::string name = {});

    // The thread body; returns the thread's exit code.
    virtual std::int32_t ThreadHandler() = 0;
    // Called by Kill after it let a thread go, under the process-wide lock.
    virtual void OnKill() {}

    // Lets a running thread go and waits until every thread of this object has returned.
    // Derived classes whose body uses their own members call it first in their destructor.
    void ShutDownThread();

private:
    struct Run;

    std::optional<CThreadException> StartLocked();
    void Execute(const std::shared_ptr<Run>& run);
    std::int32_t RunHandler();
    void Reset();
    void RegisterName();
    void UnregisterName();
    void ReapEnded();
    Run* CallerRun() const;

    static thread_local Run* t_currentRun;

    const bool m_commandsEnabled;
    const bool m_registerName;
    const std::string m_name;
    bool m_nameRegistered = false;
    std::shared_ptr<Run> m_run;                   // the thread this object owns, if any
    std::vector<std::shared_ptr<Run>> m_retired;  // ended or let go, not yet joined
    std::unique_ptr<platform::Event> m_commandEvent;
    std::int32_t m_exitCode = kExitCodeInitial;
    std::int32_t m_state;
    std::deque<std::uint32_t> m_queue;
};

}  // namespace sendra
