/*
 * Splits the configured command and fills its placeholders in two ways. substitute builds the text
 * for the log, while buildArgv re-splits the command with platform::splitCommandLineQuoted and
 * fills each argument separately. RunAutoExec starts argv and waits, and AutoExecResult turns its
 * start error into a result.
 */
#include "sendra/engine/AutoExecCommand.h"

#include <utility>
#include <vector>

#include "platform/Spawn.h"

namespace sendra {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Example: "/data//" becomes "/data" and "/" becomes empty, so "<p>/<f>" never doubles a
// separator.
std::string withoutTrailingSeparators(std::string directory) {
    while (!directory.empty() && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    return directory;
}

// Example: the name "-rf" at the start of an argument becomes "./-rf"; an empty name, or one not
// at an argument's start, is returned unchanged.
std::string fileArgument(const std::string& name, bool startsArgument) {
    return startsArgument && !name.empty() && name.front() == '-' ? "./" + name : name;
}

// Replaces each placeholder outside double-quoted parts. An unmatched quote protects nothing.
std::string substitute(std::string_view text,
                       const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // A closed quoted span is copied as is, quotes included; an unmatched quote is copied like
        // any other character, and later placeholders are still replaced.
        if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close != std::string_view::npos) {
                out.append(text.substr(at, close - at + 1));
                at = close + 1;
                continue;
            }
        }
        bool replaced = false;
        for (const auto& [key, value] : values) {
            if (text.substr(at, key.size()) != key) continue;
            const bool startsArgument = out.empty() || isBlank(out.back());
            out += key == "<f>" ? fileArgument(value, startsArgument) : value;
            at += key.size();
            replaced = true;
            break;
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

using Placeholders = std::vector<std::pair<std::string_view, std::string>>;

bool unquotedAt(const platform::CommandArgument& arg, std::size_t at, std::string_view key) {
    // The quoted flags are checked only after the text matched, so every index lies inside the
    // text; a placeholder with any quoted character is left alone.
    if (arg.text.compare(at, key.size(), key) != 0) return false;
    for (std::size_t i = at; i < at + key.size(); ++i)
        if (arg.quoted[i]) return false;
    return true;
}

// The placeholders of one argument filled; each value lands inside this argument.
std::string fillArgument(const platform::CommandArgument& arg, const Placeholders& values) {
    std::string out;
    std::size_t at = 0;
    while (at < arg.text.size()) {
        bool replaced = false;
        for (const auto& [key, value] : values) {
            if (!unquotedAt(arg, at, key)) continue;
            out += key == "<f>" ? fileArgument(value, out.empty()) : value;
            at += key.size();
            replaced = true;
            break;
        }
        if (!replaced) out += arg.text[at++];
    }
    return out;
}

std::vector<std::string> buildArgv(const AutoExecCommand& split, const AutoExecPlaces& places,
                                   bool appendName) {
    // The two halves are joined with a blank and split again, so quoting decides the argument
    // boundaries rather than the cut made by SplitAutoExec.
    const auto parts = platform::splitCommandLineQuoted(split.program + " " + split.arguments);
    std::vector<std::string> argv;
    const Placeholders program = {{"<exe>", withoutTrailingSeparators(places.executableDirectory)}};
    const Placeholders arguments = {{"<p>", withoutTrailingSeparators(places.transferDirectory)},
                                    {"<f>", places.fileName}};
    // Index 0 is the program, so it gets only <exe>; every later argument gets <p> and <f>.
    for (std::size_t i = 0; i < parts.size(); ++i)
        argv.push_back(fillArgument(parts[i], i == 0 ? program : arguments));
    if (appendName) argv.push_back(fileArgument(places.fileName, true));
    return argv;
}

}  // namespace

AutoExecCommand SplitAutoExec(std::string_view command) {
    std::size_t end = command.find_first_of(" \t\"");
    if (end != std::string_view::npos && command[end] == '"') {
        const std::size_t close = command.find('"', end + 1);
        // An unmatched quote sets end to npos, which makes the whole command the program.
        end = close == std::string_view::npos ? close : close + 1;
    }
    // end >= size covers a closing quote at the very end of the command, leaving no arguments.
    if (end == std::string_view::npos || end >= command.size()) return {std::string(command), {}};

    std::string_view rest = command.substr(end);
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    return {std::string(command.substr(0, end)), std::string(rest)};
}

AutoExecCommand SubstituteAutoExec(const AutoExecCommand& split, const AutoExecPlaces& places) {
    AutoExecCommand result;
    result.program = substitute(split.program,
                                {{"<exe>", withoutTrailingSeparators(places.executableDirectory)}});
    const std::string_view args = split.arguments;
    // This search ignores quotes, so a quoted placeholder still counts as present and stops the
    // name from being appended, even though it is never filled.
    if (args.find("<p>") == std::string_view::npos && args.find("<f>") == std::string_view::npos) {
        // Example: arguments "-v" and name "a.txt" give "-v a.txt"; empty arguments give a leading
        // blank.
        result.arguments = split.arguments + " " + fileArgument(places.fileName, true);
        result.argv = buildArgv(split, places, true);
        return result;
    }
    result.argv = buildArgv(split, places, false);
    result.arguments = substitute(
        args,
        {{"<p>", withoutTrailingSeparators(places.transferDirectory)}, {"<f>", places.fileName}});
    return result;
}

AutoExecRun RunAutoExec(const AutoExecCommand& command) {
    const auto spawned = platform::spawnProgram(command.argv, platform::SpawnWait::Yes);
    return {spawned.error, spawned.exitCode};
}

XferResult AutoExecResult(const AutoExecRun& run) {
    // Only the start error matters; the program's exit code never changes the result.
    if (run.startError == platform::err::Success) return result::OK;
    return run.startError == platform::err::FileNotFound ? result::AUTOEXEC_NOT_FOUND
                                                         : result::AUTOEXEC_NOT_RUN;
}

}  // namespace sendra
