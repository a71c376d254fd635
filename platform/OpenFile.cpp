#include "platform/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

ReadOpen openRegularFile(const std::filesystem::path& path) {
    ReadOpen result;
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        result.kind = kindOf(named.st_mode);
        return result;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        result.error = errno;
        if (result.error == 0) result.kind = kindOf(opened.st_mode);
        ::close(fd);
        return result;
    }
    // Reads of a regular file never wait; the flag would only confuse the stream.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
