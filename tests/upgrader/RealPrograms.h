#pragma once
// For the tests that run the wizard with the built programs: a launcher that remembers what it
// started, and a user of their own for the started sendra (settings, instance lock).

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "upgrader/ProgramLauncher.h"

namespace upgradertest {

// Starts real programs and remembers them, so that the test can end what it started.
class RememberingLauncher : public upgrader::SpawnLauncher {
public:
    ~RememberingLauncher() override {
        for (int pid : pids) ::kill(pid, SIGTERM);
    }
    platform::SpawnResult start(const std::vector<std::string>& argv,
                                platform::ExitHandler onExit) override {
        auto r = SpawnLauncher::start(argv, [this, onExit = std::move(onExit)](int code) {
            ++ended;
            if (onExit) onExit(code);
        });
        if (r.pid > 0) pids.push_back(r.pid);
        return r;
    }
    std::vector<int> pids;
    std::atomic<std::size_t> ended{0};
};

// The started programs keep their settings and instance lock under `work`, with sendra's
// settings file holding `settings`.
inline void ownUserFolders(const std::filesystem::path& work, const std::string& settings) {
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
    std::filesystem::create_directories(work / "run");
    ::chmod((work / "run").c_str(), 0700);
    std::filesystem::create_directories(work / "config" / "Talvern");
    testsupport::writeFile(work / "config" / "Talvern" / "sendra.conf", settings);
}

}  // namespace upgradertest
