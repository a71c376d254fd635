/*
 * Starts a program with posix_spawnp and keeps it by pid until it has been reaped. start() sets up
 * spawn attributes (default signal handling, an empty mask, a process group of its own) and file
 * actions that either join standard input and output to one end of a socket pair whose other end
 * the parent keeps, or send the output to a file. running() reaps without blocking and caches the
 * decoded status, which terminate, kill, waitFor and stop all go by. reset() stops a live child
 * before a new start or a move overwrites it.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

// Passed to posix_spawnp so that the child gets the parent's environment.
extern char** environ;

namespace platform {

namespace {

// Owns the two spawn objects so that each early return of start() destroys them.
class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// An exit code is kept as it is; a signal becomes its negative (SIGTERM 15 gives -15), which
// exitStatusText turns back into "signal 15"; any other state gives -1.
int decodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return -WTERMSIG(raw);
    return -1;
}

// A process group of 0 makes the child the leader of a new group whose id is its own pid, which is
// why terminate() and kill() signal -m_pid.
void setUpAttributes(posix_spawnattr_t& attr) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

// The dup2 must come after the open of descriptor 1, so that standard error shares the one open
// file and its append position.
int setUpOutputFile(posix_spawn_file_actions_t& actions, const std::string& file) {
    int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, 1, file.c_str(),
                                              O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    return rc;
}

// An explicit stderrFile takes precedence over stderrMode.
int setUpStderr(posix_spawn_file_actions_t& actions, const ChildOptions& o, int childEnd) {
    if (!o.stderrFile.empty())
        return posix_spawn_file_actions_addopen(&actions, 2, o.stderrFile.c_str(),
                                                O_WRONLY | O_CREAT | O_APPEND, 0600);
    switch (o.stderrMode) {
        case ChildOptions::Stderr::Inherit:
            return 0;
        case ChildOptions::Stderr::Discard:
            return posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        case ChildOptions::Stderr::ToStdio:
            // Standard error goes into the same socket as standard output, so the parent reads
            // both as one stream.
            return posix_spawn_file_actions_adddup2(&actions, childEnd, 2);
    }
    return 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
    reset();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_stdio(std::move(other.m_stdio)),
      m_status(std::exchange(other.m_status, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        reset();
        m_pid = std::exchange(other.m_pid, -1);
        m_stdio = std::move(other.m_stdio);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

void ChildProcess::reset() {
    if (running()) stop();
    m_stdio.close();
    m_pid = -1;
    m_status.reset();
}

SysError ChildProcess::start(const ChildOptions& options) {
    reset();
    if (options.argv.empty()) return err::InvalidParameter;
    StreamFd ours, theirs;
    // The pair is close-on-exec, so the child keeps only the copies made by dup2 onto 0, 1 and 2.
    if (options.outputFile.empty()) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return lastError();
        ours = StreamFd(pair[0]);
        theirs = StreamFd(pair[1]);
    }

    SpawnActions s;
    setUpAttributes(s.attr);
    int rc;
    if (options.outputFile.empty()) {
        rc = posix_spawn_file_actions_adddup2(&s.actions, theirs.fd(), 0);
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, theirs.fd(), 1);
        if (rc == 0) rc = setUpStderr(s.actions, options, theirs.fd());
    } else {
        rc = setUpOutputFile(s.actions, options.outputFile);
    }
    if (rc == 0 && !options.workingDirectory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&s.actions, options.workingDirectory.c_str());
    // The file-action calls return an error number rather than setting errno, hence fromErrno(rc).
    if (rc != 0) return fromErrno(rc);

    std::vector<char*> argv;
    // The pointers point into options.argv, which stays alive until the spawn call has returned.
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    rc = ::posix_spawnp(&pid, argv[0], &s.actions, &s.attr, argv.data(), environ);
    if (rc != 0) return fromErrno(rc);

    // When our end cannot be made non-blocking, the child is killed and reaped at once so that no
    // unreaped process is left behind.
    if (ours.valid()) {
        if (SysError e = setNonBlocking(ours.fd())) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return e;
        }
    }
    m_pid = pid;
    m_stdio = std::move(ours);
    return err::Success;
}

SysError ChildProcess::start(const std::vector<std::string>& argv, const std::string& outputFile) {
    ChildOptions o;
    o.argv = argv;
    // An empty name becomes /dev/null, so this overload always takes the output-file path and
    // never creates a socket pair.
    o.outputFile = outputFile.empty() ? "/dev/null" : outputFile;
    return start(o);
}

bool ChildProcess::running() {
    // Once a status is cached the pid has been reaped, so waitpid is not called again.
    if (m_pid <= 0 || m_status) return false;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return true;
    // A waitpid failure other than EINTR (for example ECHILD) is recorded as status -1.
    m_status = r == m_pid ? decodeStatus(raw) : -1;
    return false;
}

void ChildProcess::terminate() {
    if (running()) ::kill(-m_pid, SIGTERM);
}

void ChildProcess::kill() {
    if (running()) ::kill(-m_pid, SIGKILL);
}

// A negative timeout never reaches the deadline test, so the loop polls every 2 ms until the child
// ends.
std::optional<int> ChildProcess::waitFor(Duration timeout) {
    if (m_pid <= 0) return std::nullopt;
    const Duration deadline = systemClock().now() + timeout;
    while (running()) {
        if (timeout.count() >= 0 && systemClock().now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_status;
}

// With the default grace of 2 s, a child that ignores SIGTERM is sent SIGKILL after 2 s and then
// waited for without limit.
int ChildProcess::stop(Duration grace) {
    if (m_pid <= 0) return -1;
    terminate();
    if (!waitFor(grace)) {
        kill();
        waitFor(Duration(-1));
    }
    return m_status.value_or(-1);
}

std::string exitStatusText(int status) {
    return status >= 0 ? "exit " + std::to_string(status) : "signal " + std::to_string(-status);
}

}  // namespace platform
