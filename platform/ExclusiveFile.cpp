#include "platform/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FdIo.h"

namespace platform {

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

namespace {

// Opens path without following a symbolic link in its last component and without waiting
// (a FIFO would otherwise block until someone opens its other end); -1 with errno set, or
// with EACCES when the result is not a regular file. The descriptor blocks again on return.
int openRegular(const std::filesystem::path& path, int flags, unsigned mode) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        // ELOOP: a symbolic link; ENXIO: a FIFO without a reader.
        if (errno == ELOOP || errno == ENXIO) errno = EACCES;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

SysError ExclusiveFile::create(const std::filesystem::path& path, unsigned mode) {
    close();
    const int fd = openRegular(path, O_WRONLY | O_CREAT, mode);
    if (fd < 0) return lastError();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? err::SharingViolation : fromErrno(e);
    }
    // A file left from an earlier start may allow more than this one may show; narrowing
    // it fails only for a file of another user, which keeps its mode.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777 & ~static_cast<mode_t>(mode)) != 0)
        ::fchmod(fd, st.st_mode & static_cast<mode_t>(mode) & 07777);
    // Truncate only once the lock is ours, so a running writer's file is never emptied.
    if (::ftruncate(fd, 0) != 0) {
        const SysError e = lastError();
        ::close(fd);
        return e;
    }
    m_fd = fd;
    return err::Success;
}

bool ExclusiveFile::isHeldByWriter(const std::filesystem::path& path) {
    const int fd = openRegular(path, O_RDONLY, 0);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also drops the lock if we got it
    return held;
}

bool ExclusiveFile::write(std::string_view data) {
    return m_fd >= 0 && writeAll(m_fd, data);
}

void ExclusiveFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace platform
