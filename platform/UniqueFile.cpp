/*
 * Creates files under random names with O_EXCL and O_NOFOLLOW, so an existing name or a link is
 * never opened, and renames without replacing the target, falling back to a hard link plus unlink
 * where renameat2 cannot refuse to replace.
 */
#include "platform/UniqueFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace platform {

UniqueFile createUniqueFile(const std::filesystem::path& directory, const std::string& prefix) {
    // Seeded once per thread from random_device, so threads do not share one generator.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr int kAttempts = 100;
    UniqueFile result;
    for (int i = 0; i < kAttempts; ++i) {
        char suffix[24];
        // Sixteen zero-padded hex digits of one 64-bit draw.
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::filesystem::path path = directory / (prefix + suffix);
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            result.stream = ::fdopen(fd, "w+b");
            if (!result.stream) {
                result.error = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return result;
            }
            result.path = path;
            return result;
        }
        // Only a name clash tries again; any other open error ends the search with its errno.
        if (errno != EEXIST) {
            result.error = errno;
            return result;
        }
    }
    // One hundred clashes in a row are reported as EEXIST, with stream left null.
    result.error = EEXIST;
    return result;
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // The link fallback runs only when renameat2 rejects the flag or is missing; any other error,
    // EEXIST included, returns false at once.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails the same way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace platform
