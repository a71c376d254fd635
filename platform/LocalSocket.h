#pragma once
// Local (Unix domain) stream sockets between processes of the same user: a listener bound
// to a path with mode 0600, connections with deadlines on every transfer, and the peer's
// user check. A deadline that has passed fails the call instead of blocking.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/SysError.h"

namespace platform {

class Event;

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

// One connected socket. Move-only; the destructor closes it.
class LocalStream {
public:
    LocalStream() = default;
    explicit LocalStream(int fd) : m_fd(fd) {}
    ~LocalStream() { close(); }
    LocalStream(LocalStream&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    // Connects to the listener at path without waiting for it: a missing path or nobody
    // listening fails at once (FileNotFound, ConnectionRefused, ...), as does a listener
    // whose queue is full (Busy).
    static LocalStream connectTo(const std::string& path, SysError* error = nullptr);

    bool valid() const { return m_fd >= 0; }
    void close();

    // Sends all n bytes before the deadline; false on an error, a closed peer or the
    // deadline. Never raises SIGPIPE.
    bool sendAll(const void* data, std::size_t n, Deadline deadline);
    // Receives exactly n bytes before the deadline; false on an error, end of stream or
    // the deadline.
    bool receiveExact(void* data, std::size_t n, Deadline deadline);
    // True when the process at the other end runs as the same user as this one.
    bool peerIsSameUser() const;

private:
    int m_fd = -1;
};

// A listening socket. The caller must own the path's name (for example by holding the
// instance lock named after it): listen() removes whatever is at the path first, so that
// a socket left behind by a crashed program does not block its successor.
class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener() { close(); }
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    SysError listen(const std::string& path);
    bool listening() const { return m_fd >= 0; }
    // Closes the socket and removes its path, unless the path meanwhile names something
    // else.
    void close();

    // Waits for the next connection. No timeout waits for ever; a set cancel event ends
    // the wait. An invalid stream on time-out, cancel or error.
    LocalStream accept(std::optional<std::chrono::milliseconds> timeout,
                       const Event* cancel = nullptr);

private:
    int m_fd = -1;
    std::string m_path;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};

}  // namespace platform
