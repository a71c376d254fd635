#pragma once
// Where netsetup finds its templates and the transfer program, and where it keeps its
// settings file and the configuration files it writes.
//
// `sendra` lives in the program directory; the templates are the suite's data files, in
// "templates" of its data directory (share/veltrix/templates of an installed suite, the same
// place relative to bin/ in the build tree). The settings file and the generated files go
// into the program directory when the program may keep files beside it (an unpacked or
// self-built suite); an installed program keeps them in the user's configuration directory
// instead: $XDG_CONFIG_HOME/Talvern/netsetup/ (~/.config when XDG_CONFIG_HOME is not set).
// A template placed in that directory is used before the shipped one, so that a user can
// adapt a template without rights on the installation.

#include <filesystem>
#include <string>

#include "netsetup/SettingsFile.h"

namespace netsetup {

// File names as the generators and every command spell them. Linux file names are case
// sensitive, so one spelling per file is used throughout.
inline constexpr const char* kCiscoTemplate = "cscpkt.tpl";
inline constexpr const char* kCiscoOutput = "cscpkt.ini";
inline constexpr const char* kTcpIpTemplate = "PCTCP.TPL";
inline constexpr const char* kTcpIpOutput = "PCTCP.INI";
inline constexpr const char* kProximTemplate = "NET.TPL";
inline constexpr const char* kProximOutput = "NET.CFG";
inline constexpr const char* kSettingsFileName = "netsetup.ini";
inline constexpr const char* kTransferProgram = "sendra";
// The viewer when the settings name none, or name one that cannot be started.
inline constexpr const char* kDefaultViewer = "xdg-open";

struct NetSetupPaths {
    std::filesystem::path programDirectory;
    std::filesystem::path workDirectory;
    std::filesystem::path templateDirectory;

    // The paths of a program in programDirectory, nothing created.
    static NetSetupPaths Locate(const std::filesystem::path& programDirectory);
    // As Locate, and the user's directory is created when it is the work directory.
    static NetSetupPaths ForProgramDirectory(const std::filesystem::path& programDirectory);

    std::filesystem::path settingsFile() const { return workDirectory / kSettingsFileName; }
    std::filesystem::path outputFile(const char* name) const { return workDirectory / name; }
    // The user's own copy in the work directory when there is one, else the shipped one.
    std::filesystem::path templateFile(const char* name) const;
    std::filesystem::path transferProgram() const { return programDirectory / kTransferProgram; }
};

// Defaults of the viewer and the two stack installers: the installers are files for the
// terminal that the user keeps under ~/veltrix/rfstack/.
ProgramDefaults DefaultProgramSettings();

}  // namespace netsetup
