/*
 * Sets up and starts sendra as a separate program for tests. The constructor creates config,
 * runtime and log directories under the temporary directory. It also sets the XDG and Qt variables
 * in this process's environment, so every sendra started afterwards inherits them. argv puts the
 * binary path and the log switches in front of the caller's arguments. runSendra waits for the
 * program to end; startSendra returns at once and leaves it running.
 */
#include "window/SendraRun.h"

#include <cstdlib>
#include <filesystem>

namespace windowtest {

std::string sendraPath() {
    return simtest::binDir() + "/sendra";
}

SendraEnvironment::SendraEnvironment(const simtest::TempDir& dir) {
    namespace fs = std::filesystem;
    const std::string config = dir / "config";
    const std::string runtime = dir / "runtime";
    m_logDir = dir / "log";
    fs::create_directories(config);
    fs::create_directories(runtime);
    fs::create_directories(m_logDir);
    // The runtime directory gets exactly owner read, write and execute; replace drops any other
    // bits, as XDG runtime directories are expected to be private.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // An interactive start writes the automation service file there.
    const std::string data = dir / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
}

std::string SendraEnvironment::logFile(int level) const {
    // For level 1 this gives "<log>/sendra_1.log".
    return m_logDir + "/sendra_" + std::to_string(level) + ".log";
}

std::vector<std::string> SendraEnvironment::argv(const std::vector<std::string>& args) const {
    // With args {"-e"} the result is {path, "-L<log>", "-l3", "-e"}.
    std::vector<std::string> all{sendraPath(), "-L" + m_logDir, "-l3"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::optional<int> runSendra(const SendraEnvironment& env, const std::vector<std::string>& args,
                             int timeoutSeconds) {
    return simtest::runProgram(env.argv(args), env.logDir(), std::chrono::seconds(timeoutSeconds));
}

bool startSendra(platform::ChildProcess& child, const SendraEnvironment& env,
                 const std::vector<std::string>& args, const std::string& stderrFile) {
    platform::ChildOptions options;
    options.argv = env.argv(args);
    options.stderrFile = stderrFile;
    // A nonzero start result counts as failure.
    return child.start(options) == 0;
}

}  // namespace windowtest
