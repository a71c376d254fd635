#include "upgrader/StepOutcome.h"

#include <csignal>

#include "platform/SysError.h"

namespace upgrader {
namespace {

// The spawn layer reports a program ended by a signal as 128 + its number.
constexpr int kSignalBase = 128;

std::string transferWords(int code) {
    switch (code) {
        case 0: return "done";
        case 1: return "the transfer failed";
        case 2: return "aborted, or the window was closed before the job ended";
        case 3: return "setting up the port or the cradle failed";
        case 4: return "the receive timed out";
        default: return {};
    }
}

}  // namespace

StepOutcome OutcomeOfExit(StartedProgram program, const std::string& name, int exitCode) {
    StepOutcome o;
    o.failed = exitCode != 0;
    if (exitCode > kSignalBase && exitCode < kSignalBase + 65) {
        o.text = name + " was stopped (signal " + std::to_string(exitCode - kSignalBase) + ")";
        return o;
    }
    std::string words;
    if (program == StartedProgram::Transfer) {
        words = transferWords(exitCode);
    } else {
        words = exitCode == 0 ? "the cradle confirmed the new rate"
                              : "the cradle did not confirm the new rate";
    }
    o.text = name + ": " + (words.empty() ? "failed" : words);
    if (o.failed) o.text += " (exit code " + std::to_string(exitCode) + ")";
    return o;
}

StepOutcome OutcomeOfStart(const std::string& name) {
    return {name + " started", false};
}

StepOutcome OutcomeOfFailedStart(const std::string& name, unsigned error) {
    std::string reason = platform::errorText(error);
    if (reason.empty()) reason = "error " + std::to_string(error) + ".";
    return {name + " could not be started: " + reason, true};
}

}  // namespace upgrader
