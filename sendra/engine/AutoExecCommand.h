#pragma once
// The AutoExec command that runs after each received file: how the configured command is
// split into program and arguments and how its placeholders are filled. Running it is the
// engine's business.
//
// Placeholders: "<exe>" in the program (directory of the transfer program's executable),
// "<p>" (transfer directory) and "<f>" (received file's name) in the arguments. Text between
// double quotes is never substituted.
//
// The file name is chosen by the terminal. The command is therefore split into its arguments
// first and the placeholders filled inside them: whatever blanks, quotes or backslashes a
// name holds, it stays inside the one argument its placeholder stood in.

#include <string>
#include <string_view>
#include <vector>

#include "platform/SysError.h"
#include "sendra/xfer/XferResults.h"

namespace sendra {

struct AutoExecCommand {
    // The command as the log shows it: program and argument text, placeholders filled.
    std::string program;
    std::string arguments;
    // What runs: the program and its arguments (only after SubstituteAutoExec).
    std::vector<std::string> argv{};
};

// The program ends at the first blank, tab or double quote; a double quote extends it up to
// and including the next double quote, and without one the whole command is the program. The
// arguments are the rest with leading blanks and tabs removed.
AutoExecCommand SplitAutoExec(std::string_view command);

struct AutoExecPlaces {
    std::string executableDirectory;  // without trailing separator
    std::string transferDirectory;    // trailing separators are removed here
    std::string fileName;             // name part of the received file's short name
};

// Fills the placeholders of a split command. Arguments without "<p>" and "<f>" get a blank
// and the file name appended (in argv: one argument more). A file name that would start an
// argument with '-' is given as "./name", so that a name chosen by the terminal can never
// turn into an option of the program.
AutoExecCommand SubstituteAutoExec(const AutoExecCommand& split, const AutoExecPlaces& places);

// Split and substituted: what runs and what the log shows ("AutoExec: " + program + " " +
// arguments).
inline AutoExecCommand PrepareAutoExec(std::string_view command, const AutoExecPlaces& places) {
    return SubstituteAutoExec(SplitAutoExec(command), places);
}

// How a run of the AutoExec program went.
struct AutoExecRun {
    platform::SysError startError = platform::err::Success;  // 2: the program was not found
    int exitCode = 0;  // the program's exit code (128 + signal when a signal ended it)
};

// Runs argv (the program searched along PATH), never through a shell, and waits for it to
// end.
AutoExecRun RunAutoExec(const AutoExecCommand& command);

// The result the receive job goes on with: 0 when the program ran, whatever its exit code;
// result::AUTOEXEC_NOT_FOUND or result::AUTOEXEC_NOT_RUN when it could not be started.
XferResult AutoExecResult(const AutoExecRun& run);

}  // namespace sendra
