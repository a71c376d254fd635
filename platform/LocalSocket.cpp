/*
 * Implements local stream sockets whose every wait is bounded by a deadline or a cancel event.
 * connectTo and LocalListener::accept produce LocalStream objects, each owning one descriptor.
 * sendAll and receiveExact loop over non-blocking send and recv, and before each one they wait in
 * waitReady until poll reports readiness or the deadline passes. The listener records the device
 * and inode of the file it bound, so that close removes only that file.
 */
#include "platform/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Event.h"

namespace platform {
namespace {

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    // No NUL is copied; the memset above leaves sun_path zero-filled, so the path stays
    // terminated.
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Waits until fd is ready for events or the deadline passes; false on the deadline or an
// error.
bool waitReady(int fd, short events, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // duration_cast truncates, so less than a millisecond before the deadline still counts as
        // time left. poll gets one extra millisecond: with 0.4 ms left it waits 1 ms rather than
        // returning at once.
        if (left.count() < 0) return false;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (rc > 0) return true;
        // When poll times out (rc 0) or a signal interrupts it, the loop recomputes the time left
        // from the deadline, and the check above then fails once the deadline has passed.
        if (rc < 0 && errno != EINTR) return false;
    }
}

}  // namespace

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void LocalStream::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LocalStream LocalStream::connectTo(const std::string& path, SysError* error) {
    auto fail = [&](SysError e) {
        if (error != nullptr) *error = e;
        return LocalStream();
    };
    sockaddr_un address;
    if (!makeAddress(path, address)) return fail(err::FilenameTooLong);
    LocalStream stream(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!stream.valid()) return fail(lastError());
    int rc;
    do {
        // The socket is non-blocking, so a listener with a full queue makes connect fail at once
        // instead of waiting.
        rc = ::connect(stream.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(lastError());
    if (error != nullptr) *error = err::Success;
    return stream;
}

bool LocalStream::sendAll(const void* data, std::size_t n, Deadline deadline) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        if (m_fd < 0 || !waitReady(m_fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; an EAGAIN after
        // a readiness report goes back to waiting.
        const ssize_t sent = ::send(m_fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool LocalStream::receiveExact(void* data, std::size_t n, Deadline deadline) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        if (m_fd < 0 || !waitReady(m_fd, POLLIN, deadline)) return false;
        const ssize_t got = ::recv(m_fd, p, n, MSG_DONTWAIT);
        // recv returns 0 at end of stream, so a peer that closes before n bytes arrive fails the
        // call.
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool LocalStream::peerIsSameUser() const {
#ifdef SO_PEERCRED
    // SO_PEERCRED gives the peer's credentials from the time of connect; elsewhere getpeereid
    // answers the same question.
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(m_fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

SysError LocalListener::listen(const std::string& path) {
    close();
    sockaddr_un address;
    if (!makeAddress(path, address)) return err::FilenameTooLong;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return lastError();
    ::unlink(path.c_str());
    struct stat st {};
    // The chain stops at the first failing step, and errno then still belongs to that step; the
    // final stat records which file this bind created.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 ||
        ::stat(path.c_str(), &st) != 0) {
        const SysError e = lastError();
        ::close(fd);
        return e;
    }
    m_fd = fd;
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return err::Success;
}

void LocalListener::close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    struct stat st {};
    // If the path has been replaced since listen, its device or inode differ and the file is left
    // alone.
    if (::stat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode) {
        ::unlink(m_path.c_str());
    }
    m_path.clear();
}

LocalStream LocalListener::accept(std::optional<std::chrono::milliseconds> timeout,
                                  const Event* cancel) {
    const auto deadline = timeout ? deadlineAfter(*timeout) : Deadline::max();
    while (m_fd >= 0) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {cancel != nullptr ? cancel->fd() : -1, POLLIN, 0}};
        int wait = -1;
        if (timeout) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) return {};
            wait = static_cast<int>(left.count()) + 1;
        }
        const int rc = ::poll(fds, 2, wait);
        if (rc < 0 && errno != EINTR) return {};
        if (rc <= 0) continue;
        // The cancel event is checked before accepting, so a set event wins even when a connection
        // waits.
        if (fds[1].revents != 0) return {};
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0) return LocalStream(client);
        // EAGAIN, EINTR and ECONNABORTED leave the listener usable (no connection pending any
        // more, a signal, a client that gave up), so the wait starts again.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) return {};
    }
    return {};
}

}  // namespace platform
