#pragma once
// The wizard's own command line: "imode" asks before anything happens, "debug" shows each
// step's command instead of starting it, "safe" is remembered for the port dialog. On Linux
// the short forms are "-i", "-d" and "-s" ("/" starts a path here); Windows builds also take
// "/i", "/d" and "/s".

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace upgrader {

inline constexpr std::size_t kArgumentCount = 51;
using ArgumentTable = std::array<std::string, kArgumentCount>;

// The program's arguments (without the program name) as one line, joined by blanks.
std::string CommandLineOf(const std::vector<std::string>& argv);

// Trims the line and splits it at blanks (runs of blanks count as one; quotes mean nothing);
// words after the 51st are dropped.
ArgumentTable ParseCommandLine(std::string_view commandLine);

struct CommandLineRequests {
    bool imode = false;
    bool debug = false;
    bool safe = false;
};

// What the arguments ask for; each search stops at the first empty entry.
CommandLineRequests ScanCommandLine(const ArgumentTable& arguments);

}  // namespace upgrader
