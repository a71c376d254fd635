#include "platform/TtyDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {

namespace {

using tty::control;

SysError result(int r) {
    return r < 0 ? lastError() : err::Success;
}

// A port held by someone else shows up as a busy device or a lock we cannot get.
SysError openError(int e) {
    if (e == EBUSY || e == EWOULDBLOCK) return err::AccessDenied;
    return fromErrno(e);
}

// A device that has gone (a hung-up line, a closed pty master, a pulled USB adapter) is
// reported as not connected, which callers take as the end of the port.
SysError deviceError(int e) {
    return (e == EIO || e == ENODEV || e == ENXIO) ? err::DeviceNotConnected : fromErrno(e);
}

}  // namespace

TtyDevice::~TtyDevice() {
    close();
}

namespace {

// Opens the node and takes its advisory lock: all a look at the port does (it must leave no
// trace on it), and where opening the port for use starts.
SysError openAndLock(const std::string& path, int& fdOut) {
    fdOut = -1;
    if (path.empty()) return err::FileNotFound;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return openError(errno);
    if (!::isatty(fd)) {
        ::close(fd);
        return err::InvalidFunction;
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        const SysError e = openError(errno);
        ::close(fd);
        return e;
    }
    fdOut = fd;
    return err::Success;
}

// The device node an open descriptor reads and writes. Lock files are named after it, not
// after the path the user gave: a symbolic link (a udev by-id name, a socat pty link) says
// nothing about the device, so two links of the same name to different devices would lock
// each other out, and a program that opened the device itself would not see our lock.
std::string openedDevicePath(int fd, const std::string& path) {
    char target[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), target, sizeof target - 1);
    if (n > 0 && target[0] == '/') return std::string(target, static_cast<std::size_t>(n));
    // Without /proc the path resolved now names the same node unless the link just changed.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string real(resolved);
        std::free(resolved);
        return real;
    }
    return path;
}

}  // namespace

SysError TtyDevice::open(const std::string& path) {
    close();
    int fd = -1;
    if (SysError e = openAndLock(path, fd)) return e;
    auto fail = [&](SysError e) {
        m_uucpLock.release();
        ::close(fd);
        return e;
    };
    // Only a terminal that exists gets a lock file, so a wrong name leaves none behind.
    if (SysError e = m_uucpLock.acquire(openedDevicePath(fd, path))) return fail(e);
    if (SysError e = tty::save(fd, m_saved)) return fail(e);
    // Exclusive mode keeps out other openers that do not use the advisory lock.
    m_exclusive = control(fd, TIOCEXCL) == 0;
    m_fd = fd;
    return err::Success;
}

void TtyDevice::close() {
    if (m_fd < 0) return;
    tty::restore(m_fd, m_saved);
    if (m_exclusive) control(m_fd, TIOCNXCL);
    ::close(m_fd);  // also releases the advisory lock
    m_fd = -1;
    m_uucpLock.release();
    m_exclusive = false;
    m_saved = {};
}

SysError TtyDevice::setFormat(const tty::LineFormat& format) {
    return tty::apply(m_fd, format);
}

SysError TtyDevice::modemLines(unsigned& bits) const {
    int status = 0;
    if (control(m_fd, TIOCMGET, &status) < 0) return lastError();
    bits = 0;
    if (status & TIOCM_DTR) bits |= modem::DTR;
    if (status & TIOCM_RTS) bits |= modem::RTS;
    if (status & TIOCM_CTS) bits |= modem::CTS;
    if (status & TIOCM_DSR) bits |= modem::DSR;
    if (status & TIOCM_RI) bits |= modem::RING;
    if (status & TIOCM_CD) bits |= modem::DCD;
    return err::Success;
}

SysError TtyDevice::setModemLines(unsigned bits, bool on) {
    int lines = 0;
    if (bits & modem::DTR) lines |= TIOCM_DTR;
    if (bits & modem::RTS) lines |= TIOCM_RTS;
    return result(control(m_fd, on ? TIOCMBIS : TIOCMBIC, &lines));
}

SysError TtyDevice::setBreak(bool on) {
    return result(control(m_fd, on ? TIOCSBRK : TIOCCBRK));
}

SysError TtyDevice::inQueue(std::uint32_t& bytes) const {
    int n = 0;
    if (control(m_fd, FIONREAD, &n) < 0) return lastError();
    bytes = n < 0 ? 0 : static_cast<std::uint32_t>(n);
    return err::Success;
}

SysError TtyDevice::outQueue(std::uint32_t& bytes) const {
    int n = 0;
    if (control(m_fd, TIOCOUTQ, &n) < 0) return lastError();
    bytes = n < 0 ? 0 : static_cast<std::uint32_t>(n);
    return err::Success;
}

SysError TtyDevice::counters(LineCounters& out) const {
    serial_icounter_struct ic{};
    if (control(m_fd, TIOCGICOUNT, &ic) < 0) {
        return (errno == ENOTTY || errno == EINVAL) ? err::NotSupported : lastError();
    }
    out.rx = static_cast<std::uint32_t>(ic.rx);
    out.tx = static_cast<std::uint32_t>(ic.tx);
    out.cts = static_cast<std::uint32_t>(ic.cts);
    out.dsr = static_cast<std::uint32_t>(ic.dsr);
    out.ring = static_cast<std::uint32_t>(ic.rng);
    out.dcd = static_cast<std::uint32_t>(ic.dcd);
    out.frame = static_cast<std::uint32_t>(ic.frame);
    out.overrun = static_cast<std::uint32_t>(ic.overrun);
    out.parity = static_cast<std::uint32_t>(ic.parity);
    out.brk = static_cast<std::uint32_t>(ic.brk);
    out.bufOverrun = static_cast<std::uint32_t>(ic.buf_overrun);
    return err::Success;
}

SysError TtyDevice::discardInput() {
    return tty::discard(m_fd, true, false);
}

SysError TtyDevice::discardOutput() {
    return tty::discard(m_fd, false, true);
}

SysError TtyDevice::readSome(void* buffer, std::size_t n, std::size_t& got) {
    got = 0;
    if (m_fd < 0) return err::InvalidHandle;
    for (;;) {
        const ssize_t r = ::read(m_fd, buffer, n);
        if (r > 0) {
            got = static_cast<std::size_t>(r);
            return err::Success;
        }
        if (r == 0) return n == 0 ? err::Success : err::DeviceNotConnected;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return err::Success;
        return deviceError(errno);
    }
}

SysError TtyDevice::writeSome(const void* buffer, std::size_t n, std::size_t& written) {
    written = 0;
    if (m_fd < 0) return err::InvalidHandle;
    for (;;) {
        const ssize_t r = ::write(m_fd, buffer, n);
        if (r >= 0) {
            written = static_cast<std::size_t>(r);
            return err::Success;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return err::Success;
        return deviceError(errno);
    }
}

bool probeSerialPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool present = ::isatty(fd);
    if (present) {
        serial_struct info{};
        // Serial-core ports answer with their UART type; an unknown type is a placeholder
        // without hardware. Drivers without this query have a line behind them.
        if (control(fd, TIOCGSERIAL, &info) == 0) present = info.type != PORT_UNKNOWN;
    }
    ::close(fd);
    return present;
}

SysError testPortFree(const std::string& path) {
    int fd = -1;
    if (SysError e = openAndLock(path, fd)) return e;
    // The lock file that the real open takes, checked the same way: a port another terminal
    // program holds by its lock file alone (minicom) is not free.
    UucpLock lock;
    const SysError e = lock.acquire(openedDevicePath(fd, path));
    lock.release();
    ::close(fd);  // also releases the advisory lock
    return e;
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

SysError readPortFormat(const std::string& path, tty::LineFormat& out) {
    int fd = -1;
    if (SysError e = openAndLock(path, fd)) return e;
    const SysError e = tty::readFormat(fd, out);
    ::close(fd);
    return e;
}

}  // namespace platform
