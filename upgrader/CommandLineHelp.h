#pragma once
// "--help" and "--version" of upgrader, answered before any window exists, so that they work
// in a terminal without a display. The usage text names the release folder in use, since an
// installed wizard reads it from the user's configuration rather than from beside itself.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace upgrader {

// Usage, switches, the release folder and the exit status.
std::string UsageText(const std::filesystem::path& releaseFolder);

// "upgrader <version>", the build line of the description and the copyright line.
std::string VersionText();

// The text to print when one of the arguments (without the program name) is exactly "--help"
// or "--version" (the first of them decides); nothing otherwise.
std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& releaseFolder);

}  // namespace upgrader
