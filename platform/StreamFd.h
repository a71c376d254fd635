#pragma once
// An owned descriptor of a byte stream (socket, socketpair end, pipe, pty master) that an
// event loop reads and writes without blocking.
//
// Thread safety: none; one owner uses it.

#include <cstddef>
#include <cstdint>

#include "platform/SysError.h"

namespace platform {

struct IoResult {
    enum class Status {
        Ok,          // count bytes moved (count may be less than asked)
        WouldBlock,  // nothing moved now; poll and try again
        Closed,      // end of stream (read) or the peer went away (write)
        Failed,      // error holds the reason
    };
    Status status = Status::Ok;
    std::size_t count = 0;
    SysError error = err::Success;

    bool ok() const { return status == Status::Ok; }
};

// Non-blocking read and write on a descriptor the caller owns. Writes to a socket whose
// peer has gone report Closed instead of raising SIGPIPE. EINTR is retried.
IoResult readSome(int fd, std::uint8_t* buffer, std::size_t max);
IoResult writeSome(int fd, const std::uint8_t* data, std::size_t size);
// Puts a descriptor into non-blocking mode.
SysError setNonBlocking(int fd);

class StreamFd {
public:
    StreamFd() = default;
    explicit StreamFd(int fd) : m_fd(fd) {}  // takes ownership
    ~StreamFd() { close(); }
    StreamFd(StreamFd&& other) noexcept : m_fd(other.release()) {}
    StreamFd& operator=(StreamFd&& other) noexcept;
    StreamFd(const StreamFd&) = delete;
    StreamFd& operator=(const StreamFd&) = delete;

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void close();
    int release();

    IoResult readSome(std::uint8_t* buffer, std::size_t max) const {
        return platform::readSome(m_fd, buffer, max);
    }
    IoResult writeSome(const std::uint8_t* data, std::size_t size) const {
        return platform::writeSome(m_fd, data, size);
    }
    // Ends our direction of a socket: the peer reads end of stream, we can still read.
    void shutdownWrite() const;

private:
    int m_fd = -1;
};

}  // namespace platform
