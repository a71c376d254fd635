#pragma once
// The exact command of every program the wizard starts, as an argument vector (the wizard
// never goes through a shell, so a blank in a path cannot split an argument). S is the short
// form of the base directory resolved at start; switches start with "-" on Linux.

#include <string>
#include <vector>

#include "upgrader/UpgradeSettings.h"

namespace upgrader {

enum class RadioType { Proxim, Cisco };

using Command = std::vector<std::string>;

// "dir/name" with this system's separator; "*.*" on Windows, "*" here: every file of a folder.
std::string JoinPath(const std::string& directory, const std::string& name);
extern const char* const kAllFiles;

// sendra -L -d<S/xferdir>: logging off, transfer directory set (sendra stores it on closing).
Command StartupFirstCommand(const std::string& shortBase, const ProgramSettings& s);
// sendra -e: ends the instance started first.
Command StartupSecondCommand(const std::string& shortBase, const ProgramSettings& s);
// Step 1: docktune -i -b<baud> -c<port>.
Command CradleCommand(const std::string& shortBase, const ProgramSettings& s);
// Step 2: the transfer prefix and the two boot loader files.
Command BootLoaderCommand(const std::string& shortBase, const ProgramSettings& s);
// Step 3: sendra -y (or -x) -b<baud> -c<port> and the ROM image.
Command RomImageCommand(const std::string& shortBase, const ProgramSettings& s,
                        const std::string& romFile);
// Step 4: the transfer prefix and every file of the demonstration folder.
Command DemoCommand(const std::string& shortBase, const ProgramSettings& s);
// Step 5: the transfer prefix and the stack file of the radio.
Command StackCommand(const std::string& shortBase, const ProgramSettings& s, RadioType radio);

// The command as one line to show: arguments joined by blanks, one with a blank or a quote
// in double quotes.
std::string CommandText(const Command& command);

}  // namespace upgrader
