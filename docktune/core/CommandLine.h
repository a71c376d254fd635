#pragma once
// The program's command line: the switch tokens the upgrade wizard and users pass
// ("-c1" to "-c4" or "-c" with a device, "-i", "-b1200" to "-b115200"; "/" in front works as
// well, since the program takes no file names), and the options of a Linux program around
// them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace docktune {

// The token array of the main form holds this many entries.
inline constexpr std::size_t kMaxTokens = 51;

struct TokenList {
    std::vector<std::string> tokens;
    std::string error;  // set when the command line does not fit the array
};

// Splits the trimmed command line at blanks; runs of blanks give no empty token. More than
// kMaxTokens tokens are refused with an error instead of being cut off.
TokenList ParseCommandLine(std::string_view commandLine);

// The switch in the form it is compared in: "-c1" and "/c1" are both "/c1".
std::string CanonicalSwitch(std::string_view token);

// 1 to 4 for "/c1" to "/c4" (canonical), else 0.
int PortSwitch(std::string_view canonical);

// What a port switch names, the way the transfer program reads its own "-c": one digit d is
// COMd (1 to 4 with their buttons), any longer value a port name as --port takes it.
struct PortChoice {
    bool isPortSwitch = false;  // the token is "/c" with or without a value
    int number = 0;             // 1 to 4: that port button
    std::string device;         // any other usable port: its name, path or URL
    std::string error;          // a port switch whose value names no port we can use
};
PortChoice PortSwitchValue(std::string_view canonical);

// Empty when DEVICE names a port the serial layer can open (an absolute path, a name in
// /dev, COMn, or rfc2217://HOST:PORT), else why it does not.
std::string CheckDevice(std::string_view device);
// The index into the rate list (0 to 7) for "/b1200" to "/b115200", else -1.
int RateSwitch(std::string_view canonical);
bool IsSilentSwitch(std::string_view canonical);

struct ProgramOptions {
    bool help = false;
    bool version = false;
    std::string device;                // --port: a device path or rfc2217://host:port
    std::string commandLine;           // every other argument, joined by blanks
    std::vector<std::string> unknown;  // tokens that are no switch of the program
    std::string error;                 // set when the arguments cannot be used
};

// Reads argv without the program name. --help, --version and --port VALUE (or
// --port=VALUE) are taken out; the rest becomes the command line of the main form.
ProgramOptions ParseProgramArguments(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace docktune
