#pragma once
// What a technician reads beside a step once the program it started has ended, so that a
// failed upgrade step can be told from a good one without a message box in the way. Short
// enough for one line in a step frame.

#include <string>

namespace upgrader {

enum class StartedProgram { Transfer, CradleTool };

struct StepOutcome {
    std::string text;
    bool failed = false;
};

// The transfer program's exit codes: 0 success, 1 transfer failed, 2 aborted or window
// closed, 3 port or cradle set-up failed, 4 continuous receive timed out. The cradle tool:
// 0 the cradle confirmed the new rate, 2 its command line (the port) was refused, anything
// else it did not confirm the rate. An exit code above 128 is
// a program ended by a signal.
// The frame tells which step it is; the note leads with the verdict.
StepOutcome OutcomeOfExit(StartedProgram program, int exitCode);

// The step's note while its program runs, and when it could not be started.
StepOutcome OutcomeOfStart(const std::string& programName);
StepOutcome OutcomeOfFailedStart(const std::string& programName, unsigned error);
// The step's button was pressed again while its program still runs: nothing is started.
StepOutcome OutcomeOfClickWhileRunning(const std::string& programName);

}  // namespace upgrader
