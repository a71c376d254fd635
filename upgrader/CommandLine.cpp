/*
 * Turns the program's arguments into the upgrader's three switches. CommandLineOf joins them into
 * one line, ParseCommandLine splits that line into a fixed table of words, and ScanCommandLine
 * searches the table for each switch.
 */
#include "upgrader/CommandLine.h"

#include <algorithm>

#include "platform/NativeStyle.h"

namespace upgrader {
namespace {

// The word in its two spellings, and its letter after every switch prefix of this system.
bool isRequest(const std::string& argument, std::string_view lower, std::string_view upper,
               char letter) {
    // Only all-lowercase or all-uppercase words match, so "Debug" does not count.
    if (argument == lower || argument == upper) return true;
    if (argument.size() != 2) return false;
    const bool prefix =
        platform::kNativeStyle.switchPrefixes.find(argument[0]) != std::string_view::npos;
    // Expects a lowercase letter: 'd' gives 'D'.
    const char upperLetter = static_cast<char>(letter - 'a' + 'A');
    return prefix && (argument[1] == letter || argument[1] == upperLetter);
}

bool anyArgument(const ArgumentTable& arguments, std::string_view lower, std::string_view upper,
                 char letter) {
    for (const auto& argument : arguments) {
        // The table is filled from the front, so the first empty entry marks the end of the words.
        if (argument.empty()) return false;
        if (isRequest(argument, lower, upper, letter)) return true;
    }
    return false;
}

}  // namespace

std::string CommandLineOf(const std::vector<std::string>& argv) {
    std::string line;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        // argv[0] is skipped, and a single blank goes between the arguments that follow.
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

ArgumentTable ParseCommandLine(std::string_view commandLine) {
    ArgumentTable table;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < commandLine.size() && count < table.size()) {
        while (i < commandLine.size() && commandLine[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < commandLine.size() && commandLine[i] != ' ') ++i;
        // Blanks before a word are skipped; if only blanks were left, start equals i and nothing
        // is stored. For "  -d   imode" the table gets "-d" and "imode".
        if (i > start) table[count++] = std::string(commandLine.substr(start, i - start));
    }
    return table;
}

CommandLineRequests ScanCommandLine(const ArgumentTable& arguments) {
    CommandLineRequests r;
    r.imode = anyArgument(arguments, "imode", "IMODE", 'i');
    r.debug = anyArgument(arguments, "debug", "DEBUG", 'd');
    r.safe = anyArgument(arguments, "safe", "SAFE", 's');
    return r;
}

}  // namespace upgrader
