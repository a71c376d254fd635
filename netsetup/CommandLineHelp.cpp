/*
 * Builds the help and version texts and picks which one, if any, the arguments ask for. UsageText
 * splices the template and work folders from the given paths into fixed text. InformationRequest
 * scans the arguments in order and returns the text for the first request, so "--version --help"
 * prints the version.
 */
#include "netsetup/CommandLineHelp.h"

namespace netsetup {

#ifndef NETSETUP_VERSION
#define NETSETUP_VERSION "0.0.0"
#endif

std::string UsageText(const NetSetupPaths& paths) {
    std::string text = R"(Usage: netsetup [-d]
Fills the radio network configuration of a Veltrix RF terminal (Cisco or Proxim radio card)
into its configuration files and starts sendra to send them to the terminal.

  -d, -D, debug, DEBUG
                 show the transfer command in a message box instead of starting it
  --help         show this text and end
  --version      show the version and end

The command line is split at blanks; at most 51 arguments count, others are ignored.

Folders:
)";
    text += "  templates      " + paths.templateDirectory.string() + "/\n";
    text += "  settings and generated files\n";
    // The work folder goes on its own indented line under its label, which is too long to share
    // the column.
    text += "                 " + paths.workDirectory.string() + "/\n";
    text += R"(A template (cscpkt.tpl, PCTCP.TPL, NET.TPL) copied into the second folder is used
before the shipped one when that folder is not the program's own.

Exit status:
  0  the program was ended through Exit or by closing its last window
)";
    return text;
}

std::string VersionText() {
    return std::string("netsetup ") + NETSETUP_VERSION + "\nCopyright (C) Talvern\n";
}

std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const NetSetupPaths& paths) {
    // The comparison is exact, so "-help" or "--HELP" is not a request and the scan goes on to
    // nullopt.
    for (const std::string& argument : arguments) {
        if (argument == "--help") return UsageText(paths);
        if (argument == "--version") return VersionText();
    }
    return std::nullopt;
}

}  // namespace netsetup
