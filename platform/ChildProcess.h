#pragma once
// A program that the caller starts, watches and ends: a transfer peer, a test peer (a
// network serial server) or the simulator. Started without a shell, either with its
// standard input and output joined to one end of a socket pair that the parent keeps (so
// that an event loop can talk to it like to a line), or with its output going to a file.
// It inherits only the standard descriptors, as the suite opens every other one
// close-on-exec. The child runs in a process group of its own (a Ctrl-C at the terminal
// reaches only the parent, which decides), with default signal handling and an empty
// signal mask.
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
    // When set, there is no socket pair: standard input is /dev/null and standard output
    // and error are appended to this file (created 0644).
    std::string outputFile;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is stopped as by stop().
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program. Fails with the reason when it cannot be started (a program that is
    // not found gives FileNotFound).
    SysError start(const ChildOptions& options);
    // Starts argv with standard input from /dev/null and standard output and error
    // appended to outputFile.
    SysError start(const std::vector<std::string>& argv,
                   const std::string& outputFile = "/dev/null");

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // Our end of the child's standard input and output; non-blocking. Invalid when the
    // output goes to a file.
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
    // Asks the program to end (SIGTERM), kills it after `grace`, and collects it. The exit
    // status as exitStatus() gives it; -1 when nothing was started.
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
