#pragma once
// The AutoExec command that runs after each received file: how the configured command is
// split into program and arguments and how its placeholders are filled. Running it is the
// engine's business.
//
// Placeholders: "<exe>" in the program (directory of the transfer program's executable),
// "<p>" (transfer directory) and "<f>" (received file's name) in the arguments. Text between
// double quotes is never substituted.

#include <string>
#include <string_view>

namespace sendra {

struct AutoExecCommand {
    std::string program;
    std::string arguments;

    bool operator==(const AutoExecCommand&) const = default;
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
// and the file name appended. A file name that would start an argument with '-' is given as
// "./name", so that a name chosen by the terminal can never turn into an option of the
// program.
AutoExecCommand SubstituteAutoExec(const AutoExecCommand& split, const AutoExecPlaces& places);

// Split and substituted: what runs and what the log shows ("AutoExec: " + program + " " +
// arguments).
inline AutoExecCommand PrepareAutoExec(std::string_view command, const AutoExecPlaces& places) {
    return SubstituteAutoExec(SplitAutoExec(command), places);
}

}  // namespace sendra
