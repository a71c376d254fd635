#pragma once
// Where the running program lives; the suite keeps its settings files and finds its sibling
// programs there.

#include <filesystem>

namespace platform {

// Full path of the running executable (symbolic links resolved); empty when unknown.
std::filesystem::path programPath();

// The directory of programPath(); empty when unknown.
std::filesystem::path programDirectory();

}  // namespace platform
