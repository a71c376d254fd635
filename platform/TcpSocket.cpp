/*
 * Opens, listens on and moves bytes over non-blocking TCP sockets, turning socket errors into
 * SysError numbers. Names go through resolve; connect then tries each returned address with
 * connectOne under one shared deadline, while listen keeps the first address that binds and
 * listens. Every wait goes through waitFd together with the optional abort event, so a set event
 * ends connect, sendAll or accept with OperationAborted. TcpSocket and TcpListener each own one
 * descriptor and reset it to -1 after closing, so close and the destructor can run repeatedly.
 */
#include "platform/TcpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/FdWait.h"

namespace platform {

namespace {

// Turns an absolute deadline into the remaining time, clamped at zero. With 200 ms left it returns
// 200 ms; once the deadline has passed it returns zero rather than a negative value, since sendAll
// passes -1 to waitFd to mean no limit.
Duration left(Duration deadline) {
    const Duration d = deadline - systemClock().now();
    return d.count() < 0 ? Duration::zero() : d;
}

// Without an abort event the list is empty, so waitFd watches only the descriptor and the
// time-out.
std::vector<Event*> wakeList(Event* abort) {
    return abort ? std::vector<Event*>{abort} : std::vector<Event*>{};
}

void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// An empty host is passed to getaddrinfo as null. With AI_PASSIVE (listen) that means the wildcard
// addresses; without it (connect) it means the loopback addresses. On success out takes the list
// and frees it with freeaddrinfo.
SysError resolve(const std::string& host, const std::string& port, int flags,
                 std::unique_ptr<addrinfo, void (*)(addrinfo*)>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
    if (r != 0) {
        // EAI_SYSTEM leaves the cause in errno. Other resolver codes are not errno values, so name
        // failures become HostNotFound (11001) and any other code becomes InvalidParameter (87).
        if (r == EAI_SYSTEM) return lastError();
        return (r == EAI_NONAME || r == EAI_AGAIN || r == EAI_FAIL) ? err::HostNotFound
                                                                    : err::InvalidParameter;
    }
    out.reset(list);
    return err::Success;
}

// Connects one address; the socket stays open only on success.
SysError connectOne(const addrinfo& a, Duration deadline, Event* abort, int& fdOut) {
    const int fd =
        ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) return lastError();
    // A non-blocking connect can complete at once. Otherwise EINPROGRESS means the handshake is
    // still running, and the socket becomes writable when it ends.
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) {
        fdOut = fd;
        return err::Success;
    }
    if (errno != EINPROGRESS) {
        const SysError e = lastError();
        ::close(fd);
        return e;
    }
    const FdWaitResult r = waitFd(fd, POLLOUT, wakeList(abort), left(deadline));
    SysError e = err::Success;
    if (r.kind == FdWaitResult::Kind::EventSet) {
        e = err::OperationAborted;
    } else if (r.kind == FdWaitResult::Kind::TimedOut) {
        e = err::ConnectionTimedOut;
    } else if (r.kind == FdWaitResult::Kind::Failed) {
        e = r.error;
    } else {
        // Writability only says the attempt finished; SO_ERROR holds its outcome. For example,
        // ECONNREFUSED there gives ConnectionRefused (10061), and the socket is closed below.
        int so = 0;
        socklen_t len = sizeof so;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len);
        if (so != 0) e = fromErrno(so);
    }
    if (e != err::Success) {
        ::close(fd);
        return e;
    }
    fdOut = fd;
    return err::Success;
}

}  // namespace

TcpSocket::TcpSocket(int connectedFd) : m_fd(connectedFd) {}

TcpSocket::~TcpSocket() {
    close();
}

// The source is left at -1 so its destructor does not close the descriptor now owned here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Without the self-check, close would shut the very descriptor that is meant to be kept.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

SysError TcpSocket::connect(const std::string& host, const std::string& port, Duration timeout,
                            Event* abort) {
    // Any previous connection is closed first, so a failed connect leaves the object closed.
    close();
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(nullptr, ::freeaddrinfo);
    if (SysError e = resolve(host, port, 0, list)) return e;
    // One deadline covers all addresses: a 5 s time-out is shared among them, not given to each
    // address in turn.
    const Duration deadline = systemClock().now() + timeout;
    // HostNotFound is returned only if the resolver gave no addresses.
    SysError last = err::HostNotFound;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        int fd = -1;
        last = connectOne(*a, deadline, abort, fd);
        if (last == err::Success) {
            setNoDelay(fd);
            m_fd = fd;
            return err::Success;
        }
        // A refused or unreachable address moves on to the next one, for example IPv6 refused and
        // then IPv4 tried. Abort and time-out stop the loop, because the abort event stays set and
        // later addresses would get no time left on the shared deadline.
        if (last == err::OperationAborted || last == err::ConnectionTimedOut) break;
    }
    return last;
}

void TcpSocket::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// SHUT_WR only: the socket still receives until the peer closes its side.
void TcpSocket::shutdownSend() {
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

SysError TcpSocket::sendSome(const void* data, std::size_t n, std::size_t& sent) {
    sent = 0;
    if (m_fd < 0) return err::InvalidHandle;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE signal.
        const ssize_t r = ::send(m_fd, data, n, MSG_NOSIGNAL);
        if (r >= 0) {
            sent = static_cast<std::size_t>(r);
            return err::Success;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return err::Success;
        return errno == EPIPE ? err::ConnectionReset : lastError();
    }
}

SysError TcpSocket::receiveSome(void* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    if (m_fd < 0) return err::InvalidHandle;
    for (;;) {
        const ssize_t r = ::recv(m_fd, buffer, n, 0);
        if (r > 0) {
            got = static_cast<std::size_t>(r);
            return err::Success;
        }
        // recv returns 0 both at end of stream and for a zero-length request; only the first is
        // reported as ConnectionReset.
        if (r == 0) return n == 0 ? err::Success : err::ConnectionReset;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return err::Success;
        return lastError();
    }
}

SysError TcpSocket::sendAll(const void* data, std::size_t n, Duration timeout, Event* abort,
                            std::size_t& sent) {
    sent = 0;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // A negative timeout means no deadline: Duration::max() stands in for the deadline, and waitFd
    // is given -1.
    const bool forever = timeout.count() < 0;
    const Duration deadline = forever ? Duration::max() : systemClock().now() + timeout;
    while (sent < n) {
        std::size_t k = 0;
        if (SysError e = sendSome(p + sent, n - sent, k)) return e;
        sent += k;
        // Breaking here skips a needless wait for writability after the last byte has gone out.
        if (sent == n) break;
        // Reached when the kernel buffer was full and sendSome took fewer bytes, possibly 0;
        // waiting for POLLOUT keeps the loop from spinning. For example, with 10000 bytes and 4096
        // taken, sent becomes 4096 and the loop waits before sending the remaining 5904.
        const FdWaitResult r =
            waitFd(m_fd, POLLOUT, wakeList(abort), forever ? Duration(-1) : left(deadline));
        if (r.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
        // This path reports Timeout (1460), where connect reports ConnectionTimedOut and accept
        // reports WaitTimeout; sent tells how much went out before it.
        if (r.kind == FdWaitResult::Kind::TimedOut) return err::Timeout;
        if (r.kind == FdWaitResult::Kind::Failed) return r.error;
    }
    return err::Success;
}

TcpListener::~TcpListener() {
    close();
}

SysError TcpListener::listen(const std::string& host, std::uint16_t port) {
    close();
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(nullptr, ::freeaddrinfo);
    if (SysError e = resolve(host, std::to_string(port), AI_PASSIVE, list)) return e;
    // InvalidParameter is returned only when the resolver gave no addresses.
    SysError last = err::InvalidParameter;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = lastError();
            continue;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Up to a backlog of 8 connections queue before accept. A failure of bind or listen closes
        // this socket and tries the next address.
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 8) != 0) {
            last = lastError();
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        m_port = bound.ss_family == AF_INET6
                     ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        m_fd = fd;
        return err::Success;
    }
    return last;
}

void TcpListener::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // m_port is cleared so port() reads 0 while nothing is listening.
    m_port = 0;
}

SysError TcpListener::accept(TcpSocket& out, Duration timeout, Event* abort) {
    if (m_fd < 0) return err::InvalidHandle;
    // The timeout goes to waitFd unchanged, unlike connect and sendAll, which turn it into a
    // deadline.
    const FdWaitResult r = waitFd(m_fd, POLLIN, wakeList(abort), timeout);
    if (r.kind == FdWaitResult::Kind::EventSet) return err::OperationAborted;
    if (r.kind == FdWaitResult::Kind::TimedOut) return err::WaitTimeout;
    if (r.kind == FdWaitResult::Kind::Failed) return r.error;
    int fd;
    do {
        // Like sockets from connect, the accepted socket is non-blocking and close-on-exec, and
        // EINTR is retried. If the pending connection vanished after the wait, accept4 fails with
        // EAGAIN, which lastError reports as Busy (170).
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return lastError();
    setNoDelay(fd);
    // The move assignment closes whatever socket out held before it takes the new one.
    out = TcpSocket(fd);
    return err::Success;
}

}  // namespace platform
