#include "platform/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/FdIo.h"

namespace platform {
namespace {

constexpr const char* kDefaultDirectory = "/run/lock";
// Larger files are not lock files of any convention; their contents are not read.
constexpr std::size_t kMaxLockFile = 128;
// How long a lock without a process id counts as being written.
constexpr long long kYoungLockSeconds = 5;

// The process id a lock file names: ten ASCII characters (blanks first) and a line feed,
// or the old binary form of four bytes in the machine's order. Nothing for a file that
// holds neither form.
std::optional<pid_t> ownerIn(const char* buffer, ssize_t n) {
    // Four bytes can also be a short text id ("499\n"). A binary id never looks like one:
    // process ids stay below 2^22, so one of its bytes is 0.
    const auto isText = [](char c) { return c == ' ' || c == '\n' || (c >= '0' && c <= '9'); };
    if (n == 4 && !std::all_of(buffer, buffer + 4, isText)) {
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

// What a lock file found in the way is, read through one descriptor so that the id and the
// age belong to the same file.
struct FoundLock {
    bool readable = false;  // a regular file we could open and read
    bool missing = false;   // no file of that name (any more)
    std::optional<pid_t> owner;
    struct timespec modified {};
};

FoundLock inspectLock(const std::string& path) {
    FoundLock found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        found.missing = errno == ENOENT;
        return found;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[kMaxLockFile + 1] = {};
        const ssize_t n = ::read(fd, buffer, kMaxLockFile);
        if (n >= 0) {
            found.readable = true;
            found.owner = ownerIn(buffer, n);
            found.modified = st.st_mtim;
        }
    }
    ::close(fd);
    return found;
}

std::optional<pid_t> lockOwner(const std::string& path) {
    return inspectLock(path).owner;
}

// A lock that names no process may be one its owner has created and not yet written (the
// file exists before its id does): while it is this young it is honoured.
bool isYoung(const struct timespec& modified) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long age = static_cast<long long>(now.tv_sec) - modified.tv_sec;
    return age > -kYoungLockSeconds && age < kYoungLockSeconds;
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

// A lock file we cannot read (another user's, mode 0600, or not a regular file) is
// honoured, and so is one of a living process or one still being written.
bool isStale(const FoundLock& found) {
    if (!found.readable) return false;
    if (found.owner) return !isAlive(*found.owner);
    return !isYoung(found.modified);
}

bool UucpLock::removeIfStale(const std::string& path) {
    const FoundLock found = inspectLock(path);
    if (!found.readable) return found.missing;
    if (!isStale(found)) return false;
    if (m_beforeRemoval) m_beforeRemoval();
    // Unlinking by name could take a fresh lock that a quicker program put there since the
    // check. The file is moved aside first and judged once more there, where nobody else
    // looks: only a stale one is deleted. (Its identity would not do: a fresh file often
    // gets the number of the one just deleted.)
    const std::string aside = path + ".stale." + std::to_string(static_cast<long>(::getpid()));
    if (::rename(path.c_str(), aside.c_str()) != 0) return errno == ENOENT;
    if (isStale(inspectLock(aside))) {
        ::unlink(aside.c_str());
        return true;
    }
    // Somebody's fresh lock was moved: it goes back under its name. Only a third lock that
    // took the name meanwhile keeps it from going back; the port is in use either way.
    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
        ::unlink(aside.c_str());
    return false;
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
        if (!removeIfStale(path)) return err::AccessDenied;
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
