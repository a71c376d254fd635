#pragma once
// A program started without a shell, its standard input and output joined to one end of a
// socket pair that the parent keeps, so that an event loop can talk to it like to a line;
// or, for a helper that needs no talk (a test peer such as a network serial server), with
// standard input from /dev/null and its output appended to a file.
// The child runs in a process group of its own (a Ctrl-C at the terminal reaches only the
// parent, which decides), with default signal handling and an empty signal mask.
//
// Thread safety: none; one owner uses it.

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/StreamFd.h"
#include "platform/SysError.h"

namespace platform {

struct ChildOptions {
    // argv[0] is looked up in PATH unless it contains a slash.
    std::vector<std::string> argv;
    // The child's working directory; empty keeps ours.
    std::string workingDirectory;
    enum class Stderr { Inherit, Discard, ToStdio };
    Stderr stderrMode = Stderr::Inherit;
    // When set, the child's standard error goes to this file (appended, created 0600).
    std::string stderrFile;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed (with its process group) and reaped.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program. Fails with the reason when it cannot be started (a program that is
    // not found gives FileNotFound).
    SysError start(const ChildOptions& options);
    // Starts argv[0] (looked up in PATH when it has no slash) with standard input from
    // /dev/null and standard output and error appended to outputFile; stdio() stays closed.
    SysError start(const std::vector<std::string>& argv,
                   const std::string& outputFile = "/dev/null");

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // Our end of the child's standard input and output; non-blocking.
    StreamFd& stdio() { return m_stdio; }
    const StreamFd& stdio() const { return m_stdio; }

    // True until the child has ended; reaps it without blocking.
    bool running();
    // After the end: the exit code, or minus the number of the signal that ended it.
    std::optional<int> exitStatus() const { return m_status; }

    // Sends SIGTERM (or SIGKILL) to the child's process group.
    void terminate();
    void kill();
    // Waits for the end at most `timeout` (negative: no limit); the exit status when it ended.
    std::optional<int> waitFor(Duration timeout);
    // Asks the child to end (SIGTERM), kills it after `grace`, and reaps it. The exit status
    // as exitStatus() gives it; -1 when nothing ran.
    int stop(Duration grace = std::chrono::seconds(2));

private:
    void reset();

    int m_pid = -1;
    StreamFd m_stdio;
    std::optional<int> m_status;
};

// "exit 0", "exit 3", "signal 15".
std::string exitStatusText(int status);

}  // namespace platform
