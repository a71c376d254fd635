/*
 * Non-blocking read and write helpers that fold errno into IoResult's Ok, WouldBlock, Closed and
 * Failed, plus the close, release and move rules of StreamFd's single owned descriptor.
 */
#include "platform/StreamFd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

IoResult fromErrnoResult(int e) {
    // A would-block condition carries no error; a peer that went away (EPIPE, ECONNRESET, EIO) is
    // Closed with the error kept.
    if (e == EAGAIN || e == EWOULDBLOCK) return {IoResult::Status::WouldBlock, 0, err::Success};
    if (e == EPIPE || e == ECONNRESET || e == EIO)
        return {IoResult::Status::Closed, 0, fromErrno(e)};
    return {IoResult::Status::Failed, 0, fromErrno(e)};
}

}  // namespace

IoResult readSome(int fd, std::uint8_t* buffer, std::size_t max) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, max);
        if (n > 0) return {IoResult::Status::Ok, static_cast<std::size_t>(n), err::Success};
        // Zero bytes read means end of stream.
        if (n == 0) return {IoResult::Status::Closed, 0, err::Success};
        if (errno == EINTR) continue;
        // A pty master whose slave is closed by everybody reads EIO: the far end hung up.
        return fromErrnoResult(errno);
    }
}

IoResult writeSome(int fd, const std::uint8_t* data, std::size_t size) {
    // Nothing to write returns the default IoResult without a system call.
    if (size == 0) return {};
    for (;;) {
        // MSG_NOSIGNAL keeps a dead socket peer from raising SIGPIPE, and MSG_DONTWAIT keeps the
        // call non-blocking; ptys and pipes fail with ENOTSOCK and fall back to plain write.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data, size);
        // n can be less than size; the caller writes the rest later.
        if (n >= 0) return {IoResult::Status::Ok, static_cast<std::size_t>(n), err::Success};
        if (errno == EINTR) continue;
        return fromErrnoResult(errno);
    }
}

SysError setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return lastError();
    return err::Success;
}

StreamFd& StreamFd::operator=(StreamFd&& other) noexcept {
    // Without the self-check, close() would drop the descriptor being moved.
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

void StreamFd::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int StreamFd::release() {
    // Ownership passes to the caller; this object will no longer close the descriptor.
    return std::exchange(m_fd, -1);
}

void StreamFd::shutdownWrite() const {
    // Half-closes: the peer reads end of stream while this side can still read.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

}  // namespace platform
