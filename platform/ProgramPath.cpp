/*
 * Locates the running executable through /proc/self/exe and derives from its directory where the
 * suite's data folder is and whether files may be kept beside the program. dataDirectory() and
 * mayWriteBesideProgram() take the directory as a parameter, and the parameterless dataDirectory()
 * feeds it programDirectory().
 */
#include "platform/ProgramPath.h"

#include <unistd.h>

namespace platform {

// Both set by the build from the install directories it was configured with.
#ifndef VELTRIX_DATA_FROM_BIN
#define VELTRIX_DATA_FROM_BIN "../share/veltrix"
#endif
#ifndef VELTRIX_INSTALL_DATA_DIR
#define VELTRIX_INSTALL_DATA_DIR "/usr/local/share/veltrix"
#endif
#ifndef VELTRIX_INSTALL_BIN_DIR
#define VELTRIX_INSTALL_BIN_DIR "/usr/local/bin"
#endif

std::filesystem::path programPath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : path;
}

std::filesystem::path programDirectory() {
    return programPath().parent_path();
}

std::filesystem::path dataDirectory(const std::filesystem::path& directory) {
    std::error_code ec;
    if (!directory.empty()) {
        // With the default relative path, a program in /opt/x/bin gives
        // /opt/x/bin/../share/veltrix, normalized to /opt/x/share/veltrix; an empty directory or a
        // missing folder falls through to the configured install path.
        const auto beside = (directory / VELTRIX_DATA_FROM_BIN).lexically_normal();
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return VELTRIX_INSTALL_DATA_DIR;
}

std::filesystem::path dataDirectory() {
    return dataDirectory(programDirectory());
}

std::filesystem::path installedBinDirectory() {
    return VELTRIX_INSTALL_BIN_DIR;
}

bool mayWriteBesideProgram(const std::filesystem::path& directory) {
    if (directory.empty() || ::access(directory.c_str(), W_OK | X_OK) != 0) return false;
    std::error_code ec;
    // When either directory cannot be compared (for instance the installed bin/ does not exist),
    // equivalent() yields false with ec set, so the directory counts as writable.
    return !std::filesystem::equivalent(directory, installedBinDirectory(), ec);
}

}  // namespace platform
