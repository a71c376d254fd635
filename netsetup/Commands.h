#pragma once
// The programs netsetup starts: the transfer program with the configuration files or the
// stack installer, and the viewer. Each command is an argument vector for a start without
// a shell, plus the command line as the user sees it (debug mode shows it instead of
// starting it). Paths always travel as single arguments, so blanks or quotes in a directory
// name cannot split them or add arguments; only the "Comm" and "Editor" settings, which the
// administrator writes as command lines, are split into arguments.

#include <filesystem>
#include <string>
#include <vector>

namespace netsetup {

struct Command {
    std::vector<std::string> argv;
    std::string text;
};

// The transfer program: the "Comm" setting when it is not empty, else `sendra` from the
// program directory; then the files.
Command TransferCommand(const std::string& comm, const std::filesystem::path& programDirectory,
                        const std::vector<std::filesystem::path>& files);

// The viewer named by the "Editor" setting (the default viewer when it is empty) with the
// file.
Command ViewCommand(const std::string& editor, const std::filesystem::path& file);

// netsetup's own command line (without the program name): true when debug mode is asked
// for. The arguments are joined and split again at runs of blanks, as one command-line text
// was; at most the first 51 count, and only "debug", "DEBUG", "-d" and "-D" switch it on.
bool DebugModeRequested(const std::vector<std::string>& arguments);

}  // namespace netsetup
