#pragma once
// Listening sockets for event loops: TCP on the loopback interface only, and local (Unix
// domain) sockets readable and writable by the owner only. Accepted and connected sockets
// are non-blocking; TCP ones have Nagle's delay off, since they carry a serial line.
//
// Thread safety: none.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/StreamFd.h"
#include "platform/SysError.h"

namespace platform {

class SocketServer {
public:
    SocketServer() = default;
    ~SocketServer() { close(); }
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Listens on 127.0.0.1:port; port 0 lets the system choose (see port()).
    SysError listenLoopback(std::uint16_t port);
    // Listens on a local socket at path, mode 0600. A stale socket file left at path by a
    // process that is gone is replaced; any other file there is left alone (AlreadyExists).
    SysError listenLocal(const std::string& path);
    void close();

    int fd() const { return m_listener.fd(); }
    bool listening() const { return m_listener.valid(); }
    std::uint16_t port() const { return m_port; }

    // The next waiting connection, or an invalid StreamFd when none waits.
    StreamFd accept();

private:
    StreamFd m_listener;
    std::uint16_t m_port = 0;
    std::string m_localPath;
};

// Blocking connects with a time-out, for clients and tests; the socket comes back
// non-blocking.
SysError connectLoopback(std::uint16_t port, StreamFd& out, Duration timeout);
SysError connectLocal(const std::string& path, StreamFd& out, Duration timeout);

}  // namespace platform
