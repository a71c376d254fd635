/*
 * Finds a private per-user directory for runtime objects, builds object paths inside it, and takes
 * the single-instance lock. runtimeDirectory passes this process's candidates to
 * chooseRuntimeDirectory, runtimeObjectPath joins names to the chosen directory, and
 * InstanceLock::acquire opens and flocks such a path. Nothing is cached, so each call checks the
 * file system again.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/FileSystem.h"

namespace platform {
namespace {

// A directory this user owns and nobody else may enter; symbolic links do not count.
bool isPrivateDirectory(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // Mode bits 077 are the group and other permissions; any one of them set, even read only,
    // rejects the directory.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Folds each byte into a 64-bit state by XOR and then multiply, so equal names always give equal
// hashes for shortened paths.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

RuntimeDirectoryChoice chooseRuntimeDirectory(const RuntimeDirectoryCandidates& c) {
    RuntimeDirectoryChoice choice;
    const auto usable = [&choice](std::string dir, bool create) {
        // Relative paths are never accepted; trailing slashes are stripped, so "/tmp/1000//" is
        // checked and listed as "/tmp/1000", while "/" stays.
        if (dir.empty() || dir.front() != '/') return false;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (create) {
            const std::size_t slash = dir.rfind('/');
            if (slash > 0) {
                std::error_code ec;
                std::filesystem::create_directories(dir.substr(0, slash), ec);
            }
            ::mkdir(dir.c_str(), 0700);
        }
        struct stat st {};
        // A candidate that is still missing is skipped without being listed; only one that exists
        // and fails isPrivateDirectory goes into rejected.
        if (::lstat(dir.c_str(), &st) != 0) return false;
        if (!isPrivateDirectory(dir)) {
            choice.rejected.push_back(dir);
            return false;
        }
        choice.path = dir;
        return true;
    };
    const std::pair<const std::string*, bool> order[] = {
        {&c.xdg, false}, {&c.runUser, false}, {&c.tmp, true}, {&c.home, true}};
    for (const auto& [dir, create] : order)
        if (usable(*dir, create)) break;
    return choice;
}

RuntimeDirectoryCandidates runtimeDirectoryCandidates() {
    RuntimeDirectoryCandidates c;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr) c.xdg = xdg;
    const std::string uid = std::to_string(::geteuid());
    c.runUser = "/run/user/" + uid;
    c.tmp = "/tmp/" + uid;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr &&
                                                     pw->pw_dir[0] == '/')
        c.home = std::string(pw->pw_dir) + "/.local/state/Talvern";
    return c;
}

std::string runtimeDirectory() {
    return chooseRuntimeDirectory(runtimeDirectoryCandidates()).path;
}

std::string runtimeObjectPath(const std::string& directory, const std::string& name,
                              const std::string& suffix) {
    std::string file = safeFileName(name);
    const std::size_t limit = sizeof(sockaddr_un{}.sun_path) - 1;
    if (directory.size() + 1 + file.size() + suffix.size() > limit) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(fnv1a(name)));
        // Room for the safe name beside the directory, '/', the suffix and the 17-character hash.
        // With a limit of 107, a directory of 20 and ".sock": 107 - (20+1+5+17) = 64 characters
        // are kept, and the path is exactly 107. std::min keeps room at 0 instead of wrapping when
        // the directory alone is too long.
        const std::size_t room = limit - std::min(limit, directory.size() + 1 + suffix.size() + 17);
        file = file.substr(0, room) + hash;
    }
    return directory + "/" + file + suffix;
}

InstanceLock::Result InstanceLock::acquire(const std::string& path) {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes a symbolic link at the path fail with ELOOP, which is treated like a file
    // this user may not open.
    if (fd < 0) {
        return (errno == EACCES || errno == EPERM || errno == ELOOP) ? Result::HeldElsewhere
                                                                     : Result::Unavailable;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace platform
