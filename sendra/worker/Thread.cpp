/*
 * Runs a body on a std::thread and feeds it numbered commands through a deque guarded by one
 * process-wide recursive lock, with an auto-reset event to wake it. Each Start creates a Run
 * shared by the object (in m_run) and the thread's lambda, so the Run outlives the object's
 * interest in it: Reset and Kill move it to m_retired, ReapEnded joins those whose body has
 * returned, and ShutDownThread joins all. Kill does not stop the thread; it marks the Run let go
 * and signals its killed event, after which the thread's WaitForCommand answers only command 7. A
 * thread-local pointer tells each call whether it runs on one of this object's threads.
 */
#include "sendra/worker/Thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/SysError.h"
#include "sendra/log/CLogSystem.h"

namespace sendra {

// One operating-system thread started by a CThread. It outlives the object's interest in
// it: the object drops it from m_run when it ends or is let go, and joins it later.
struct CThread::Run {
    // owner lets CallerRun tell whether the current thread's Run belongs to the object being
    // called.
    explicit Run(const CThread* o) : owner(o) {}

    const CThread* owner;
    std::thread thread;
    platform::ThreadId tid = 0;  // under the lock
    int priority = 0;            // under the lock
    bool done = false;           // under the lock: the body has returned
    // Atomic because it is read without the lock by IsKillRequested and WaitForCommand.
    std::atomic<bool> letGo{false};
    // Manual reset, so once set it wakes every later wait of the let-go thread, not just one.
    platform::Event killed{platform::Event::Reset::Manual};
    // Manual reset as well, so each unit of Stop's wait sees it after the body has ended.
    platform::Event finished{platform::Event::Reset::Manual};
};

// Set only on a thread started by Execute; null on every other thread, including the owner's.
thread_local CThread::Run* CThread::t_currentRun = nullptr;

namespace {

// Guards every thread object, the command queues and the name table. Recursive because
// the operations call each other (Start queues command 2, Kill calls OnKill, ...).
std::recursive_mutex& threadLock() {
    // A function-local static, created on first use, so it exists before any CThread uses it.
    static std::recursive_mutex lock;
    return lock;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// A multiset, so two objects with the same name each hold an entry and UnregisterName removes only
// one.
std::multiset<std::string>& nameTable() {
    static std::multiset<std::string> names;
    return names;
}

// Prefers the system's text for the error and falls back to the exception's text when it has none.
std::string systemText(platform::SysError error, const char* fallback) {
    std::string text = platform::errorText(error);
    return text.empty() ? std::string(fallback) : text;
}

void joinOrDetach(std::thread& thread) {
    if (!thread.joinable()) return;
    // A thread cannot join itself (std::thread::join would throw), which happens when its own body
    // destroys or restarts the object; it is detached then.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace

CThread::CThread(bool commandsEnabled, bool registerName, std::string name)
    : m_commandsEnabled(commandsEnabled),
      m_registerName(registerName),
      m_name(std::move(name)),
      m_state(kStateReset) {}

CThread::~CThread() {
    // Done before taking the lock, since joining a let-go thread needs it to be able to take the
    // lock once more.
    ShutDownThread();
    Lock lock(threadLock());
    // The command event is destroyed only after every thread of this object has been joined or
    // detached.
    m_commandEvent.reset();
    Reset();
}

void CThread::ShutDownThread() {
    std::vector<std::shared_ptr<Run>> runs;
    {
        Lock lock(threadLock());
        // Kill moves m_run into m_retired, so the swap below takes the current thread too.
        if (IsAlive()) Kill(0, true);
        runs.swap(m_retired);
    }
    // Outside the lock: a thread that was let go takes it once more on its way out.
    for (auto& run : runs) joinOrDetach(run->thread);
}

void CThread::Start() {
    std::optional<CThreadException> failure;
    {
        Lock lock(threadLock());
        // The exception is built under the lock but thrown after it is released.
        failure = StartLocked();
    }
    if (failure) throw *failure;
}

std::optional<CThreadException> CThread::StartLocked() {
    if (IsAlive()) {
        return CThreadException(this, CThreadException::kAlreadyStarted,
                                CThreadException::kAlreadyStartedText);
    }
    // Joins threads of earlier starts that have already returned, before the new one is added.
    ReapEnded();
    Reset();
    // The event is created once and kept across restarts; auto reset, so each set wakes one wait.
    if (m_commandsEnabled && !m_commandEvent) {
        try {
            m_commandEvent = std::make_unique<platform::Event>(platform::Event::Reset::Auto);
        } catch (const std::exception& e) {
            return CThreadException(this, CThreadException::kEventFailed,
                                    systemText(platform::lastError(), e.what()));
        }
    }
    RegisterName();
    std::shared_ptr<Run> run;
    try {
        run = std::make_shared<Run>(this);
        // The lambda holds its own shared_ptr to the Run, which keeps the Run alive after the
        // object drops it.
        run->thread = std::thread([this, run] { Execute(run); });
    } catch (const std::exception& e) {
        UnregisterName();
        const auto* systemError = dynamic_cast<const std::system_error*>(&e);
        const platform::SysError error =
            systemError ? platform::fromErrno(systemError->code().value()) : platform::lastError();
        return CThreadException(this, CThreadException::kCreateFailed, systemText(error, e.what()));
    }
    m_run = run;
    std::string error;
    // The thread already runs here, so a failed queue lets it go like Kill does rather than
    // leaving it without its start command.
    if (!PostCommand(kCommandStart, error)) {
        run->letGo = true;
        run->killed.set();
        m_exitCode = -1;
        UnregisterName();
        Reset();
        return CThreadException(this, CThreadException::kQueueFailed, error);
    }
    m_state = kStateStarted;
    return std::nullopt;
}

void CThread::Execute(const std::shared_ptr<Run>& run) {
    t_currentRun = run.get();
    {
        Lock lock(threadLock());
        // Under the lock so a SetPriority made before the thread had its id is applied here:
        // SetPriority(5) then stores 5 with tid 0, and this line applies it.
        run->tid = platform::currentThreadId();
        if (run->priority != 0) platform::setThreadPriority(run->tid, run->priority);
    }
    if (!m_name.empty()) platform::setCurrentThreadName(m_name);

    const std::int32_t exitCode = RunHandler();

    {
        Lock lock(threadLock());
        run->done = true;
        // After a Kill or a restart m_run is another Run or none; the ended thread then leaves the
        // object's name, state and exit code alone.
        if (m_run == run) {
            UnregisterName();
            Reset();
            m_exitCode = exitCode;
        }
    }
    // From here on the object may be gone; only the run is touched.
    run->finished.set();
    t_currentRun = nullptr;
}

std::int32_t CThread::RunHandler() {
    // An exception must not cross the thread's boundary (it would end the program).
    try {
        return ThreadHandler();
    } catch (const std::exception& e) {
        AppLog().LogSerious(
            2, std::string(GetRuntimeClassName()) + "::ThreadHandler exception: " + e.what());
    } catch (...) {
        AppLog().LogSerious(
            2, std::string(GetRuntimeClassName()) + "::ThreadHandler unknown exception");
    }
    return -1;
}

// With waitUnits 3 the wait lasts at most 300 ms; a negative value waits until the thread ends.
bool CThread::Stop(std::int32_t& exitCode, int waitUnits) {
    std::shared_ptr<Run> run;
    {
        Lock lock(threadLock());
        // No thread: joins ended threads and reports the stored exit code as stopped.
        if (!IsAlive()) {
            ReapEnded();
            UnregisterName();
            exitCode = m_exitCode;
            Reset();
            return true;
        }
        std::string error;
        if (!PostCommand(kCommandStop, error)) {
            exitCode = m_exitCode;
            throw CThreadException(this, CThreadException::kQueueFailed, error);
        }
        run = m_run;
    }
    for (int unit = 0; waitUnits < 0 || unit < waitUnits; ++unit) {
        if (run->finished.wait(kStopWaitUnit)) break;
    }
    Lock lock(threadLock());
    // When the body has returned, Execute has already reset m_run, so this is false and m_exitCode
    // holds the body's code.
    const bool alive = IsAlive();
    exitCode = m_exitCode;
    return !alive;
}

void CThread::Kill(std::int32_t exitCode, bool /*noThrow*/) {
    Lock lock(threadLock());
    m_exitCode = exitCode;
    // Without a thread the exit code is still stored and the queue and state are cleared, but
    // OnKill is not called.
    if (!m_run) {
        Reset();
        return;
    }
    m_run->letGo = true;
    m_run->killed.set();
    UnregisterName();
    Reset();
    ReapEnded();
    // OnKill runs with the lock held, so it must not wait on anything that needs the lock from
    // another thread.
    OnKill();
}

bool CThread::PostCommand(std::uint32_t command, std::string& errorText) {
    errorText.clear();
    Lock lock(threadLock());
    // A thread that was let go no longer feeds the queue that a new thread may own.
    if (!m_commandsEnabled || !m_commandEvent || command == kCommandNone || IsKillRequested()) {
        return true;
    }
    // Queue [3, 7] plus 7 stays [3, 7] and still reports success.
    if (!m_queue.empty() && m_queue.back() == command) return true;
    try {
        m_queue.push_back(command);
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
    // The event is set after each queued command; an auto-reset event wakes one waiter.
    m_commandEvent->set();
    return true;
}

void CThread::PostCommand(std::uint32_t command) {
    std::string error;
    {
        Lock lock(threadLock());
        // Without a thread nothing is queued and nothing is thrown.
        if (!m_run || PostCommand(command, error)) return;
    }
    throw CThreadException(this, CThreadException::kQueueFailed, error);
}

bool CThread::PostCommandCounted(std::uint32_t command) {
    std::string error;
    {
        Lock lock(threadLock());
        if (!m_run) return false;
        // The worker takes commands under this lock too: only this call can change the size.
        const std::size_t before = m_queue.size();
        // Queue [5] plus 5 keeps its size, so the result is false although the call succeeded.
        if (PostCommand(command, error)) return m_queue.size() > before;
    }
    throw CThreadException(this, CThreadException::kQueueFailed, error);
}

bool CThread::PostCommandFirst(std::uint32_t command) {
    Lock lock(threadLock());
    if (!m_commandsEnabled || !m_commandEvent || command == kCommandNone || IsKillRequested()) {
        return false;
    }
    // Unlike PostCommand, no collapsing with equal commands and no catching of a failed insert.
    m_queue.push_front(command);
    m_commandEvent->set();
    return true;
}

bool CThread::GetCommand(std::uint32_t& command) {
    Lock lock(threadLock());
    command = kCommandNone;
    // A let-go thread gets nothing from the queue even when commands remain, so a new thread's
    // commands stay with the new thread.
    if (!m_commandsEnabled || !m_commandEvent || m_queue.empty() || IsKillRequested()) {
        return false;
    }
    command = m_queue.front();
    m_queue.pop_front();
    return true;
}

CThread::WaitStatus CThread::WaitForCommand(std::uint32_t& command,
                                            std::optional<std::chrono::milliseconds> timeout) {
    command = kCommandNone;
    platform::Event* commandEvent = nullptr;
    {
        Lock lock(threadLock());
        if (!m_commandsEnabled || !m_commandEvent) return WaitStatus::Failed;
        // The event pointer is used after the lock is released; it lives until the destructor,
        // which first waits for the threads.
        commandEvent = m_commandEvent.get();
    }
    Run* self = CallerRun();
    for (;;) {
        // Checked before the queue, so a let-go thread gets command 7 whatever else is queued.
        if (self && self->letGo) {
            command = kCommandStop;
            return WaitStatus::Command;
        }
        if (GetCommand(command)) return WaitStatus::Command;
        // On its own thread the wait also ends on Kill; any other caller waits on the command
        // event alone. A negative result means the time ran out.
        const int woken = self ? platform::Event::waitAny({commandEvent, &self->killed}, timeout)
                               : (commandEvent->wait(timeout) ? 0 : -1);
        if (woken < 0) {
            command = kCommandTimeout;
            return WaitStatus::Timeout;
        }
    }
}

bool CThread::SetPriority(int priority) {
    Lock lock(threadLock());
    if (!m_run || !platform::isValidThreadPriority(priority)) return false;
    m_run->priority = priority;
    // A refusal (no right to raise the priority) leaves the thread as it is.
    if (m_run->tid != 0) platform::setThreadPriority(m_run->tid, priority);
    return true;
}

int CThread::GetPriority() const {
    Lock lock(threadLock());
    return m_run ? m_run->priority : kPriorityError;
}

// Not const because it also writes kStillActive as the exit code when a thread runs.
bool CThread::IsAlive() {
    Lock lock(threadLock());
    if (!m_run) return false;
    m_exitCode = kStillActive;
    return true;
}

std::int32_t CThread::GetExitCode() const {
    Lock lock(threadLock());
    return m_exitCode;
}

std::int32_t CThread::GetState() const {
    Lock lock(threadLock());
    return m_state;
}

void CThread::SetState(std::int32_t state) {
    Lock lock(threadLock());
    m_state = state;
}

platform::ThreadId CThread::GetThreadId() const {
    Lock lock(threadLock());
    return m_run ? m_run->tid : 0;
}

bool CThread::IsKillRequested() const {
    // False on every thread that is not one of this object's, the owner's included.
    const Run* self = CallerRun();
    return self && self->letGo;
}

std::vector<std::string> CThread::RegisteredNames() {
    Lock lock(threadLock());
    // A multiset iterates in order, so the copy is sorted and keeps duplicate names.
    return {nameTable().begin(), nameTable().end()};
}

// Forgets the thread (it stays in m_retired until joined), empties the queue.
void CThread::Reset() {
    // The Run stays in m_retired until ReapEnded or ShutDownThread joins its thread.
    if (m_run) m_retired.push_back(std::move(m_run));
    m_run.reset();
    m_state = kStateReset;
    m_queue.clear();
}

void CThread::RegisterName() {
    // Guarded by the flag, so repeated registrations add one entry only.
    if (!m_registerName || m_nameRegistered) return;
    nameTable().insert(m_name);
    m_nameRegistered = true;
}

void CThread::UnregisterName() {
    if (!m_nameRegistered) return;
    // Only reached with the flag set, so the name's entry is there to find.
    nameTable().erase(nameTable().find(m_name));
    m_nameRegistered = false;
}

// Joins the threads that have returned from their body; they take the lock no more.
void CThread::ReapEnded() {
    // stable_partition puts the runs still in their body first; those from ended onwards have
    // returned and are joined, then erased.
    auto ended = std::stable_partition(m_retired.begin(), m_retired.end(),
                                       [](const auto& run) { return !run->done; });
    for (auto it = ended; it != m_retired.end(); ++it) joinOrDetach((*it)->thread);
    m_retired.erase(ended, m_retired.end());
}

// Null unless the calling thread runs a Run whose owner is this object.
CThread::Run* CThread::CallerRun() const {
    return t_currentRun && t_currentRun->owner == this ? t_currentRun : nullptr;
}

}  // namespace sendra
