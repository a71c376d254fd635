/*
 * Builds the argument vector of each program the wizard starts, from the short base directory and
 * the settings, and renders a vector as one display line. Paths are composed with JoinPath as
 * base, a settings directory and a file name; the boot loader, demo and stack steps share the
 * transfer prefix, the ROM step chooses its protocol, and the cradle step runs docktune instead.
 */
#include "upgrader/StepCommands.h"

#include "platform/NativeStyle.h"

namespace upgrader {
namespace {

// The prefix that programs of this system build command lines with: "-" here, "/" on Windows.
std::string sw(const char* name) {
    // Uses the last native switch prefix; the value is glued on, so sw("b") + "57600" is one
    // argument.
    return std::string(1, platform::kNativeStyle.switchPrefixes.back()) + name;
}

std::string utility(const std::string& shortBase, const ProgramSettings& s,
                    const std::string& program) {
    // With base "/home/u/veltsys" and the defaults, program "sendra" gives
    // "/home/u/veltsys/utils/sendra".
    return JoinPath(JoinPath(shortBase, s.utildir), program);
}

// The transfer program with Y-Modem, the speed and the port; the files follow.
Command transferPrefix(const std::string& shortBase, const ProgramSettings& s) {
    return {utility(shortBase, s, s.comm), sw("y"), sw("b") + s.baud, sw("c") + s.commPort};
}

}  // namespace

#ifdef _WIN32
// Passed to the transfer program as plain text, since no shell expands it.
const char* const kAllFiles = "*.*";
#else
const char* const kAllFiles = "*";
#endif

std::string JoinPath(const std::string& directory, const std::string& name) {
    return directory + platform::kNativeStyle.separator + name;
}

Command StartupFirstCommand(const std::string& shortBase, const ProgramSettings& s) {
    return {utility(shortBase, s, s.comm), sw("L"), sw("d") + JoinPath(shortBase, s.xferdir)};
}

Command StartupSecondCommand(const std::string& shortBase, const ProgramSettings& s) {
    return {utility(shortBase, s, s.comm), sw("e")};
}

Command CradleCommand(const std::string& shortBase, const ProgramSettings& s) {
    return {utility(shortBase, s, s.docktune), sw("i"), sw("b") + s.baud, sw("c") + s.commPort};
}

Command BootLoaderCommand(const std::string& shortBase, const ProgramSettings& s) {
    Command c = transferPrefix(shortBase, s);
    const std::string dir = JoinPath(shortBase, s.bootldrdir);
    c.push_back(JoinPath(dir, s.bootldrf1));
    c.push_back(JoinPath(dir, s.bootldrf2));
    return c;
}

Command RomImageCommand(const std::string& shortBase, const ProgramSettings& s,
                        const std::string& romFile) {
    // -y only when bootldrpc reads YMODEM in any letter case, otherwise -x; the ROM file name is
    // taken from romdir.
    return {utility(shortBase, s, s.comm), sw(s.romByYModem() ? "y" : "x"), sw("b") + s.baud,
            sw("c") + s.commPort, JoinPath(JoinPath(shortBase, s.romdir), romFile)};
}

Command DemoCommand(const std::string& shortBase, const ProgramSettings& s) {
    Command c = transferPrefix(shortBase, s);
    c.push_back(JoinPath(JoinPath(shortBase, s.demodir), kAllFiles));
    return c;
}

Command StackCommand(const std::string& shortBase, const ProgramSettings& s, RadioType radio) {
    Command c = transferPrefix(shortBase, s);
    // Any radio other than Cisco uses stackf1.
    c.push_back(JoinPath(JoinPath(shortBase, s.stackdir),
                         radio == RadioType::Cisco ? s.stackf2 : s.stackf1));
    return c;
}

std::string CommandText(const Command& command) {
    std::string text;
    for (const auto& argument : command) {
        if (!text.empty()) text += ' ';
        // Empty arguments and any holding a blank, tab or quote are quoted, each inner quote
        // doubled: a"b becomes "a""b".
        if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos) {
            text += '"';
            for (char c : argument) {
                if (c == '"') text += '"';
                text += c;
            }
            text += '"';
        } else {
            text += argument;
        }
    }
    return text;
}

}  // namespace upgrader
