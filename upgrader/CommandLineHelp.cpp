/*
 * Builds the texts for --help and --version and decides whether the arguments ask for one of them.
 * The usage text embeds the release folder, and the version text joins the three version numbers
 * with the build line from the descriptions.
 */
#include "upgrader/CommandLineHelp.h"

#include "upgrader/Descriptions.h"

namespace upgrader {

std::string UsageText(const std::filesystem::path& releaseFolder) {
    // The release folder is spliced between two raw strings and followed by a slash, so the usage
    // text shows it as a directory.
    return R"(Usage: upgrader [-i] [-d] [-s]
Leads through upgrading a Veltrix terminal in its Dockwell cradle step by step: port and
speed, boot loader, operating-system image, demonstration files, radio stack. Each step
starts sendra or docktune with the right arguments.

  -i, -I, imode, IMODE   ask the settings file's start question first; No ends at once
  -d, -D, debug, DEBUG   show each step's command in a message box instead of starting it
  -s, -S, safe, SAFE     safe mode, for the port dialog
  --help                 show this text and end
  --version              show the version and end

The command line is split at blanks; at most 51 arguments count, others are ignored.

Release folder (settings file upgrader.INI and the step description files):
  )" + releaseFolder.string() +
           R"(/
A relative base directory (baseinsdir) is taken relative to it; the default base directory
is ~/veltsys.

Exit status:
  0  the wizard ended (also when the start question was answered with No)
)";
}

std::string VersionText() {
    // The number comes from the three UPGRADER_VERSION macros: 2, 1 and 7 would give "2.1.7".
    const std::string version = std::to_string(UPGRADER_VERSION_MAJOR) + "." +
                                std::to_string(UPGRADER_VERSION_MINOR) + "." +
                                std::to_string(UPGRADER_VERSION_REVISION);
    return "upgrader " + version + " (" +
           BuildLine(UPGRADER_VERSION_MAJOR, UPGRADER_VERSION_MINOR, UPGRADER_VERSION_REVISION) +
           ")\nCopyright (C) Talvern\n";
}

std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& releaseFolder) {
    // Only exact matches count, and the first matching argument decides, so "--version --help"
    // prints the version.
    for (const std::string& argument : arguments) {
        if (argument == "--help") return UsageText(releaseFolder);
        if (argument == "--version") return VersionText();
    }
    return std::nullopt;
}

}  // namespace upgrader
