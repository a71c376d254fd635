/*
 * Turns a program's exit code, a start or a failed start into the one-line note and failure flag
 * shown beside a step. Signal ends are recognised first; otherwise the code is read by which
 * program ended.
 */
#include "upgrader/StepOutcome.h"

#include <csignal>

#include "platform/SysError.h"

namespace upgrader {
namespace {

// The spawn layer reports a program ended by a signal as 128 + its number.
constexpr int kSignalBase = 128;

std::string transferWords(int code) {
    switch (code) {
        case 0:
            return "Done";
        case 1:
            return "Transfer failed";
        case 2:
            return "Aborted or closed";
        case 3:
            return "Port or cradle failed";
        case 4:
            return "Receive timed out";
        default:
            return {};
    }
}

}  // namespace

StepOutcome OutcomeOfExit(StartedProgram program, int exitCode) {
    StepOutcome o;
    o.failed = exitCode != 0;
    // Codes 129 to 192 count as signals and skip the verdict words: 137 gives "Stopped by signal
    // 9", still marked failed.
    if (exitCode > kSignalBase && exitCode < kSignalBase + 65) {
        o.text = "Stopped by signal " + std::to_string(exitCode - kSignalBase);
        return o;
    }
    std::string words;
    if (program == StartedProgram::Transfer) {
        words = transferWords(exitCode);
    } else {
        // 2: docktune refused its command line (a port that names no device) and sent nothing.
        words = exitCode == 0   ? "Cradle rate confirmed"
                : exitCode == 2 ? "Port not usable"
                                : "Rate not confirmed";
    }
    // An unlisted transfer code such as 7 becomes "Failed (code 7)"; code 0 never gets the suffix.
    o.text = words.empty() ? "Failed" : words;
    if (o.failed) o.text += " (code " + std::to_string(exitCode) + ")";
    return o;
}

StepOutcome OutcomeOfStart(const std::string& name) {
    return {name + " started", false};
}

StepOutcome OutcomeOfClickWhileRunning(const std::string& name) {
    return {name + " still running", false};
}

StepOutcome OutcomeOfFailedStart(const std::string& name, unsigned error) {
    std::string reason = platform::errorText(error);
    // Without platform text, the number itself is shown.
    if (reason.empty()) reason = "error " + std::to_string(error) + ".";
    return {name + " could not be started: " + reason, true};
}

}  // namespace upgrader
