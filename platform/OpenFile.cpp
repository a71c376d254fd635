#include "platform/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace platform {
namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

}  // namespace

bool isTrustedOwner(unsigned owner) {
    return owner == 0 || owner == ::geteuid();
}

namespace {

// A descriptor that only names a file (O_PATH): closed when it goes.
struct PathFd {
    int fd = -1;
    ~PathFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The object path names, looked up without opening it. Under OwnOnly a link in the last
// component is followed only when it is trusted; the link's text is read from the link
// that was checked and resolved from the folder it was found in.
int lookUp(const std::filesystem::path& path, LinkTrust links, ReadOpen& result) {
    if (links == LinkTrust::Any) return ::open(path.c_str(), O_PATH | O_CLOEXEC);
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    PathFd folder{::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return -1;
    const std::string name = path.filename().string();
    PathFd entry{::openat(folder.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (entry.fd < 0 || ::fstat(entry.fd, &st) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) return std::exchange(entry.fd, -1);
    if (!isTrustedOwner(st.st_uid)) {
        result.kind = FileKind::ForeignLink;
        return -1;
    }
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlinkat(entry.fd, "", target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        if (n >= 0) errno = ELOOP;  // the link changed its length: it is not the one checked
        return -1;
    }
    target.resize(static_cast<std::size_t>(n));
    return ::openat(folder.fd, target.c_str(), O_PATH | O_CLOEXEC);
}

}  // namespace

ReadOpen openRegularFile(const std::filesystem::path& path, LinkTrust links) {
    ReadOpen result;
    PathFd named{lookUp(path, links, result)};
    if (named.fd < 0) {
        if (result.kind != FileKind::ForeignLink) result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(named.fd, &st) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.kind = kindOf(st.st_mode);
        return result;
    }
    // Reopened through the lookup's descriptor: the very file that was checked.
    const std::string self = "/proc/self/fd/" + std::to_string(named.fd);
    const int fd = ::open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.stream = ::fdopen(fd, "rb");
    if (!result.stream) {
        result.error = errno;
        ::close(fd);
    }
    return result;
}

std::optional<StreamStamp> streamStamp(std::FILE* stream) {
    struct stat st {};
    if (::fstat(::fileno(stream), &st) != 0) return std::nullopt;
    return StreamStamp{static_cast<std::int64_t>(st.st_size),
                       static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

bool truncateStream(std::FILE* stream, std::uint64_t length) {
    return ::ftruncate(::fileno(stream), static_cast<off_t>(length)) == 0;
}

bool setStreamModified(std::FILE* stream, std::int64_t secondsSince1970) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secondsSince1970), 0}};
    return ::futimens(::fileno(stream), times) == 0;
}

long long readStreamAt(std::FILE* stream, void* data, std::size_t size, std::uint64_t offset) {
    return ::pread(::fileno(stream), data, size, static_cast<off_t>(offset));
}

FileAnchor::FileAnchor(std::FILE* stream) {
    struct stat st {};
    if (::fstat(::fileno(stream), &st) != 0) return;
    m_fd = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0);
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

FileAnchor::~FileAnchor() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileAnchor::isNamedBy(const std::filesystem::path& path) const {
    struct stat st {};
    return m_fd >= 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == m_device && st.st_ino == m_inode;
}

}  // namespace platform
