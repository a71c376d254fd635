/*
 * Finds the group that owns a device file the process may not open for reading and writing, so
 * that the caller can name the group the user lacks. It gives nullopt whenever the denial is not
 * plainly a permission problem.
 */
#include "platform/DeviceAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// The buffer starts at the sysconf size, or 4096, and doubles on ERANGE up to 1 MiB; when no name
// is found, the numeric gid is returned.
std::string groupName(gid_t gid) {
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    struct group entry {};
    struct group* found = nullptr;
    int r;
    while ((r = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (r == 0 && found && found->gr_name) return found->gr_name;
    return std::to_string(gid);
}

}  // namespace

std::optional<std::string> deniedDeviceGroup(const std::string& path) {
    // Only absolute paths are checked; success or any error other than EACCES (such as a missing
    // file) gives nullopt.
    if (path.empty() || path.front() != '/') return std::nullopt;
    // The effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return groupName(st.st_gid);
}

}  // namespace platform
