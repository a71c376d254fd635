#include "netsetup/NetSetupPaths.h"

#include <cstdlib>

#include "platform/FileSystem.h"

namespace netsetup {

NetSetupPaths NetSetupPaths::ForProgramDirectory(const std::filesystem::path& programDirectory) {
    NetSetupPaths paths;
    paths.programDirectory = programDirectory;
    paths.workDirectory = programDirectory;
    if (platform::inspectPath(programDirectory.string()).writable) return paths;

    const std::string config = platform::userConfigDirectory();
    if (config.empty()) return paths;  // nowhere better; writes will fail and say so
    const std::filesystem::path company = std::filesystem::path(config) / "Talvern";
    platform::makeDirectory(config);
    platform::makeDirectory(company.string());
    platform::makeDirectory((company / "netsetup").string());
    paths.workDirectory = company / "netsetup";
    return paths;
}

std::filesystem::path NetSetupPaths::templateFile(const char* name) const {
    const std::filesystem::path own = workDirectory / name;
    if (workDirectory != programDirectory &&
        platform::inspectPath(own.string()).kind == platform::PathKind::File)
        return own;
    return programDirectory / name;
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
