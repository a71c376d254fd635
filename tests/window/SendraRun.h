#pragma once
// sendra started as a real process for tests: settings, single-instance files and logs in
// a temporary directory, Qt on its offscreen display.

#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "sim/SimProcess.h"

namespace windowtest {

class SendraEnvironment {
public:
    // Points the settings, the runtime directory and the display of every sendra this
    // process starts into dir.
    explicit SendraEnvironment(const simtest::TempDir& dir);
    std::string logDir() const { return m_logDir; }
    // The log file of one level.
    std::string logFile(int level) const;
    // The arguments of a start with this environment's log at level 3, then args.
    std::vector<std::string> argv(const std::vector<std::string>& args) const;

private:
    std::string m_logDir;
};

// Runs sendra to its end; its exit status (nullopt when it had to be killed).
std::optional<int> runSendra(const SendraEnvironment& env, const std::vector<std::string>& args,
                             int timeoutSeconds = 60);

// Starts sendra and lets it run; its standard error goes to stderrFile.
bool startSendra(platform::ChildProcess& child, const SendraEnvironment& env,
                 const std::vector<std::string>& args, const std::string& stderrFile);

std::string sendraPath();

}  // namespace windowtest
