#pragma once
// "--help" and "--version" of netsetup, answered before any window exists, so that they work
// in a terminal without a display. The usage text shows the folders this copy of the program
// uses: where a template goes missing from is the first question when it does.

#include <optional>
#include <string>
#include <vector>

#include "netsetup/NetSetupPaths.h"

namespace netsetup {

// Usage, switches, the folders of `paths` and the exit status.
std::string UsageText(const NetSetupPaths& paths);

// "netsetup <version>" and the copyright line.
std::string VersionText();

// The text to print when one of the arguments (without the program name) is exactly "--help"
// or "--version" (the first of them decides); nothing otherwise.
std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const NetSetupPaths& paths);

}  // namespace netsetup
