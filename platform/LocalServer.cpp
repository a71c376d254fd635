/*
 * Serves and reaches a local socket at a file path for an event loop. listen clears a socket file
 * left by a dead listener, binds under a tight umask and listens. close removes the file that a
 * successful listen recorded. connectLocal connects without blocking and waits for completion
 * within the timeout.
 */
#include "platform/LocalServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool localAddress(const std::string& path, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // The path and its NUL must fit in sun_path; an empty path is refused too.
    if (path.empty() || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file nobody listens on any more.
bool isStaleSocket(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_un a;
    if (!localAddress(path, a)) return false;
    StreamFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe.valid()) return false;
    // Only ECONNREFUSED shows that nobody listens; any other failure, or a connect that succeeds,
    // leaves the file in place.
    return ::connect(probe.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
           errno == ECONNREFUSED;
}

SysError finishConnect(StreamFd& s, const sockaddr* addr, socklen_t len, Duration timeout) {
    if (SysError e = setNonBlocking(s.fd())) return e;
    if (::connect(s.fd(), addr, len) == 0) return err::Success;
    if (errno != EINPROGRESS && errno != EAGAIN) return lastError();
    pollfd p{s.fd(), POLLOUT, 0};
    // Rounded up, so a timeout of 1.2 ms waits 2 ms rather than 1.
    const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return err::ConnectionTimedOut;
    int soError = 0;
    socklen_t l = sizeof soError;
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &l);
    return soError ? fromErrno(soError) : err::Success;
}

}  // namespace

SysError LocalServer::listen(const std::string& path) {
    close();
    sockaddr_un a;
    if (!localAddress(path, a)) return err::FilenameTooLong;
    if (isStaleSocket(path)) ::unlink(path.c_str());
    StreamFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) return lastError();
    // The socket file is created with the umask's mode; make it the owner's only from the
    // start rather than after the fact.
    const mode_t old = ::umask(0077);
    const int rc = ::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Saved at once, before the next call can change errno.
    const int bindErrno = errno;
    ::umask(old);
    // EADDRINUSE here means that something other than a stale socket still holds the path.
    if (rc != 0) return bindErrno == EADDRINUSE ? err::AlreadyExists : fromErrno(bindErrno);
    if (::listen(s.fd(), 4) != 0) {
        const SysError e = lastError();
        ::unlink(path.c_str());
        return e;
    }
    m_path = path;
    m_listener = std::move(s);
    return err::Success;
}

void LocalServer::close() {
    m_listener.close();
    // m_path is set only after a successful listen, so a failed listen never unlinks a file it did
    // not create.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}

StreamFd LocalServer::accept() {
    if (!m_listener.valid()) return {};
    int fd;
    do {
        fd = ::accept4(m_listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};
    return StreamFd(fd);
}

SysError connectLocal(const std::string& path, StreamFd& out, Duration timeout) {
    sockaddr_un a;
    if (!localAddress(path, a)) return err::FilenameTooLong;
    StreamFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return lastError();
    if (SysError e = finishConnect(s, reinterpret_cast<sockaddr*>(&a), sizeof a, timeout)) return e;
    out = std::move(s);
    return err::Success;
}

}  // namespace platform
