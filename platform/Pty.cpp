/*
 * Creates a pseudo-terminal pair with a non-blocking master and a raw slave, then moves bytes on
 * the master side under deadlines taken from systemClock(). open() must come before any I/O;
 * close() resets both descriptors and the path, so one object can be reopened. write() loops over
 * partial writes and waits for POLLOUT, read() waits once for POLLIN and reads once, and
 * readExactly() repeats read() with whatever time is left.
 */
#include "platform/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/FdWait.h"
#include "platform/TtyTermios.h"

namespace platform {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Clamped at zero so a passed deadline turns into a zero wait, never a negative one.
Duration remaining(Duration deadline) {
    const Duration left = deadline - systemClock().now();
    return left.count() < 0 ? Duration::zero() : left;
}

}  // namespace

Pty::~Pty() {
    close();
}

SysError Pty::open(bool holdSlave) {
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) return lastError();
    char name[128] = {};
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        const SysError e = lastError();
        close();
        return e;
    }
    m_slavePath = name;
    // The slave is opened here because raw mode has to be applied through a slave descriptor; the
    // program under test reopens it by m_slavePath.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        const SysError e = lastError();
        close();
        return e;
    }
    if (SysError e = tty::makeRaw(m_slave)) {
        close();
        return e;
    }
    // Raw mode stays on the line after the descriptor is closed, so releasing it here does not
    // undo makeRaw().
    if (!holdSlave) releaseSlave();
    return err::Success;
}

void Pty::close() {
    closeFd(m_slave);
    closeFd(m_master);
    m_slavePath.clear();
}

void Pty::releaseSlave() {
    closeFd(m_slave);
}

std::uint32_t Pty::slaveBaud() const {
    std::uint32_t baud = 0;
    // Read through the master, so the rate is still available after releaseSlave().
    if (m_master < 0 || tty::readBaud(m_master, baud) != err::Success) return 0;
    return baud;
}

bool Pty::write(const void* data, std::size_t n, std::chrono::milliseconds timeout, Event* abort) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    const Duration deadline = systemClock().now() + timeout;
    while (n > 0) {
        const ssize_t w = ::write(m_master, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // Only EAGAIN falls through to the wait; any other error ends the write, and bytes already
        // written stay written.
        if (w < 0 && errno != EAGAIN) return false;
        std::vector<Event*> wake;
        if (abort) wake.push_back(abort);
        // Not ready means the deadline passed or abort was set, so the write reports failure.
        if (!waitFd(m_master, POLLOUT, wake, remaining(deadline)).fdReady()) return false;
    }
    return true;
}

std::vector<std::uint8_t> Pty::read(std::size_t max, std::chrono::milliseconds timeout,
                                    Event* abort) {
    std::vector<std::uint8_t> out;
    if (m_master < 0 || max == 0) return out;
    std::vector<Event*> wake;
    if (abort) wake.push_back(abort);
    const FdWaitResult r = waitFd(m_master, POLLIN, wake, timeout);
    // A hang-up can wake poll without POLLIN; that case returns empty instead of reading.
    if (!r.fdReady() || !(r.revents & POLLIN)) return out;
    out.resize(max);
    ssize_t got;
    do {
        got = ::read(m_master, out.data(), max);
    } while (got < 0 && errno == EINTR);
    // A read of 0 (hang-up) or an error other than EINTR leaves the result empty.
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

std::vector<std::uint8_t> Pty::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> out;
    const Duration deadline = systemClock().now() + timeout;
    while (out.size() < n) {
        // Rounded up so that, for example, 0.4 ms still left becomes a 1 ms wait rather than 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(remaining(deadline));
        if (left.count() <= 0) break;
        const auto part = read(n - out.size(), left);
        // An empty part means time-out, hang-up or error, so the partial result is returned.
        if (part.empty()) break;
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

}  // namespace platform
