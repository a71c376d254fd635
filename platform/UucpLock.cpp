#include "platform/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/FdIo.h"

namespace platform {
namespace {

constexpr const char* kDefaultDirectory = "/run/lock";
// Larger files are not lock files of any convention; their contents are not read.
constexpr std::size_t kMaxLockFile = 128;

// The process id a lock file names: ten ASCII characters (blanks first) and a line feed,
// or the old binary form of four bytes in the machine's order. Nothing for a file that
// cannot be read or holds neither form.
std::optional<pid_t> lockOwner(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[kMaxLockFile + 1] = {};
    const ssize_t n = ::read(fd, buffer, kMaxLockFile);
    ::close(fd);
    if (n == 4) {
        std::int32_t binary = 0;
        std::memcpy(&binary, buffer, sizeof binary);
        if (binary > 0) return static_cast<pid_t>(binary);
    }
    if (n <= 0) return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(buffer, &end, 10);
    if (end == buffer || pid <= 0 || pid > 0x7FFFFFFF) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// A process that signals would reach; one of another user counts as living too.
bool isAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string uucpLockDirectory() {
    const char* dir = std::getenv("VELTRIX_LOCK_DIR");
    return dir != nullptr && dir[0] == '/' ? std::string(dir) : std::string(kDefaultDirectory);
}

std::string uucpLockName(const std::string& devicePath) {
    constexpr std::string_view dev = "/dev/";
    std::string name;
    if (devicePath.rfind(dev, 0) == 0) {
        name = devicePath.substr(dev.size());
    } else {
        const std::size_t slash = devicePath.rfind('/');
        name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    }
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

SysError UucpLock::acquire(const std::string& devicePath, const std::string& directory) {
    release();
    const std::string path = directory + "/" + uucpLockName(devicePath);
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
    // Twice at most: a stale lock is removed once, and a lock that reappears after that
    // belongs to someone who was quicker.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Others read the file as soon as it exists; ours holds its id before it counts.
            const bool written = writeAll(fd, text);
            ::fchmod(fd, 0644);  // readable to every terminal program, whatever the umask
            ::close(fd);
            if (!written) {
                ::unlink(path.c_str());
                return err::Success;
            }
            m_path = path;
            return err::Success;
        }
        if (errno != EEXIST) {
            // No lock directory, or one we may not write to: nobody can have locked the
            // port through it either.
            return err::Success;
        }
        const std::optional<pid_t> owner = lockOwner(path);
        if (owner && isAlive(*owner)) return err::AccessDenied;
        struct stat st {};
        // A lock file we cannot read (another user's, mode 0600) is honoured; only a
        // regular file that names no living process is removed.
        if (!owner && (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                       ::access(path.c_str(), R_OK) != 0))
            return err::AccessDenied;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return err::AccessDenied;
    }
    return err::AccessDenied;
}

void UucpLock::release() {
    if (m_path.empty()) return;
    const std::optional<pid_t> owner = lockOwner(m_path);
    if (owner && *owner == ::getpid()) ::unlink(m_path.c_str());
    m_path.clear();
}

}  // namespace platform
