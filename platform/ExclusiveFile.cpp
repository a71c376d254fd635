#include "platform/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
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

SysError ExclusiveFile::create(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return lastError();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? err::SharingViolation : fromErrno(e);
    }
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
