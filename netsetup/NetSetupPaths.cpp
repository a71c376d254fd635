/*
 * Works out the program's directories. The work directory starts as the program directory and
 * moves under the user's configuration directory when files may not be written beside the program.
 * ForProgramDirectory also creates that directory chain, and templateFile prefers a user copy kept
 * there.
 */
#include "netsetup/NetSetupPaths.h"

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"

namespace netsetup {

NetSetupPaths NetSetupPaths::Locate(const std::filesystem::path& programDirectory) {
    NetSetupPaths paths;
    paths.programDirectory = programDirectory;
    paths.workDirectory = programDirectory;
    paths.templateDirectory = platform::dataDirectory(programDirectory) / "templates";
    if (platform::mayWriteBesideProgram(programDirectory)) return paths;

    const std::string config = platform::userConfigDirectory();
    // Without one there is nowhere better; writes will fail and say so.
    if (!config.empty())
        paths.workDirectory = std::filesystem::path(config) / "Talvern" / "netsetup";
    return paths;
}

NetSetupPaths NetSetupPaths::ForProgramDirectory(const std::filesystem::path& programDirectory) {
    NetSetupPaths paths = Locate(programDirectory);
    if (paths.workDirectory != programDirectory) {
        // Each level is created in turn, from two parents up down to the work directory itself;
        // none of the results is checked.
        platform::makeDirectory(paths.workDirectory.parent_path().parent_path().string());
        platform::makeDirectory(paths.workDirectory.parent_path().string());
        platform::makeDirectory(paths.workDirectory.string());
    }
    return paths;
}

std::filesystem::path NetSetupPaths::templateFile(const char* name) const {
    const std::filesystem::path own = workDirectory / name;
    // When the work directory is the program directory, the shipped template is always used, even
    // if a file of that name sits beside the program.
    if (workDirectory != programDirectory &&
        platform::inspectPath(own.string()).kind == platform::PathKind::File)
        return own;
    return templateDirectory / name;
}

ProgramDefaults DefaultProgramSettings() {
    const char* home = std::getenv("HOME");
    const std::filesystem::path base =
        std::filesystem::path(home && *home ? home : "/") / "veltrix" / "rfstack";
    ProgramDefaults defaults;
    defaults.editor = kDefaultViewer;
    defaults.ciscoStack = (base / "STACKCSC.EXE").string();
    defaults.proximStack = (base / "STACKINS.EXE").string();
    return defaults;
}

}  // namespace netsetup
