#pragma once
// A helper program that the caller starts, watches and ends: a test peer (a network serial
// server, a file-transfer peer) or the simulator. Started without a shell; its output goes
// to a file. It inherits only the standard descriptors, as the suite opens every other
// one close-on-exec.
//
// Thread safety: one thread owns the object.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/SysError.h"

namespace platform {

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it has no slash) with standard input from
    // /dev/null and standard output and error appended to outputFile.
    SysError start(const std::vector<std::string>& argv,
                   const std::string& outputFile = "/dev/null");
    bool running();
    // Asks the program to end (SIGTERM), kills it after `grace`, and collects it. The exit
    // status as waitpid() gave it; -1 when nothing ran.
    int stop(Duration grace = std::chrono::seconds(2));
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

}  // namespace platform
