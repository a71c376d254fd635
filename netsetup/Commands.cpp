/*
 * Builds the argument vectors and display texts for the programs netsetup starts, and reads debug
 * mode from its own arguments. Settings are split by the platform splitter, while file paths are
 * appended as single arguments. The text keeps a trailing blank after the program part so that
 * file names can follow it directly.
 */
#include "netsetup/Commands.h"

#include "netsetup/NetSetupPaths.h"
#include "platform/Spawn.h"

namespace netsetup {

namespace {

// Words after the 51st are dropped before the debug switches are looked for.
constexpr std::size_t kArgumentTableSize = 51;

// A command-line setting split into arguments; "" when it names nothing.
Command fromSetting(const std::string& setting) {
    Command command;
    command.argv = platform::splitCommandLine(setting);
    // An empty split leaves the text empty as well, and callers test argv to pick their fallback.
    if (!command.argv.empty()) command.text = setting + " ";
    return command;
}

}  // namespace

Command TransferCommand(const std::string& comm, const std::filesystem::path& programDirectory,
                        const std::vector<std::filesystem::path>& files) {
    Command command = fromSetting(comm);
    if (command.argv.empty()) {
        const std::string program = (programDirectory / kTransferProgram).string();
        command.argv = {program};
        command.text = program + " ";
    }
    bool first = true;
    for (const auto& file : files) {
        // Empty paths are skipped in both argv and text, and first puts blanks only between
        // written files: {a, "", b} gives "prog a b".
        if (file.empty()) continue;
        command.argv.push_back(file.string());
        if (!first) command.text += ' ';
        command.text += file.string();
        first = false;
    }
    return command;
}

Command ViewCommand(const std::string& editor, const std::filesystem::path& file) {
    Command command = fromSetting(editor);
    // An empty Editor setting falls back to the default viewer command, split the same way.
    if (command.argv.empty()) command = fromSetting(kDefaultViewer);
    command.argv.push_back(file.string());
    command.text += file.string();
    return command;
}

bool DebugModeRequested(const std::vector<std::string>& arguments) {
    std::string line;
    // Each argument gets a trailing blank, so an argument that holds blanks splits into several
    // words here, as one command-line text would.
    for (const auto& argument : arguments) line += argument + " ";
    std::vector<std::string> table;
    std::size_t at = 0;
    while (table.size() < kArgumentTableSize) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        const std::size_t end = line.find(' ', at);
        table.push_back(line.substr(at, end - at));
        // Because the line ends in a blank, find always meets one after a word, so end is never
        // npos here.
        at = end;
    }
    for (const auto& argument : table)
        if (argument == "debug" || argument == "DEBUG" || argument == "-d" || argument == "-D")
            return true;
    return false;
}

}  // namespace netsetup
