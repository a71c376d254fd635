#pragma once
// Starting other programs of the suite (and the user's viewer) without a shell, from
// command lines built the Windows way.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysError.h"

namespace platform {

// Splits a command line into arguments as Windows programs split theirs:
// - blanks (space, tab) separate arguments; runs of blanks count as one;
// - a double quote starts or ends a quoted part, in which blanks are kept; inside a quoted
//   part two double quotes give one literal quote;
// - 2n backslashes before a double quote give n backslashes (the quote then groups),
//   2n+1 give n backslashes and a literal quote; other backslashes are literal;
// - the first argument (the program) ends at the first blank outside quotes, and its
//   backslashes are always literal.
// "" gives an empty argument; blanks only give no argument.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// One argument of a split command line, with what the quoting did to each character.
struct CommandArgument {
    std::string text;
    // Per character of text: it stood between double quotes (or was a quote given as one).
    std::vector<bool> quoted;
};

// splitCommandLine, telling quoted characters from the others.
std::vector<CommandArgument> splitCommandLineQuoted(std::string_view commandLine);

struct SpawnResult {
    SysError error = err::Success;  // why the program could not be started
    int pid = -1;
    // With wait: the exit code, or 128 + the signal number when a signal ended it.
    int exitCode = -1;
};

enum class SpawnWait { No, Yes };

// Starts argv[0] (searched in PATH when it holds no '/') with argv as its arguments. The
// program inherits standard input, output and error but no other descriptor. Without
// waiting, the child is reaped in the background when it ends. A program that does not
// exist gives FileNotFound (2); one that may not be executed AccessDenied (5); an empty
// argv InvalidParameter (87).
SpawnResult spawnProgram(const std::vector<std::string>& argv, SpawnWait wait = SpawnWait::No);

// Told on a background thread, once, that a program started without waiting has ended: its
// exit code, or 128 + the signal number when a signal ended it.
using ExitHandler = std::function<void(int exitCode)>;

// As spawnProgram without waiting, and onExit learns how the program ended, so that a
// caller can watch its children without blocking. onExit is not called when the program
// could not be started.
SpawnResult spawnProgram(const std::vector<std::string>& argv, ExitHandler onExit);

// splitCommandLine, then spawnProgram.
SpawnResult spawnCommandLine(std::string_view commandLine, SpawnWait wait = SpawnWait::No);

}  // namespace platform
