#pragma once
// A description of the running operating system for log headers and the trouble-shooting
// page: the distribution's name from os-release and the kernel from uname.

#include <string>
#include <string_view>

namespace platform {

struct OsInfo {
    std::string prettyName;  // "Debian GNU/Linux 12 (bookworm)"; empty when unknown
    std::string system;      // uname sysname, "Linux"
    std::string release;     // uname release, "6.1.0-18-amd64"
    std::string machine;     // uname machine, "x86_64"
};

// Reads /etc/os-release (or /usr/lib/os-release) and uname.
OsInfo readOsInfo();

// "<prettyName> <system> <release> <machine>", empty fields left out.
std::string describeOs(const OsInfo& info);

// The display name in an os-release text: PRETTY_NAME, else NAME and VERSION, else "".
// Values may be quoted with '...' or "..." and use backslash escapes.
std::string osReleaseName(std::string_view osRelease);

}  // namespace platform
