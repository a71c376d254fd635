#pragma once
// A listening local (Unix domain) socket for event loops, readable and writable by the
// owner only, and the matching connect. Accepted and connected sockets are non-blocking.
// (TCP lives in TcpSocket.h.)
//
// Thread safety: none.

#include <string>

#include "platform/Clock.h"
#include "platform/StreamFd.h"
#include "platform/SysError.h"

namespace platform {

class LocalServer {
public:
    LocalServer() = default;
    // Closes and removes the socket file.
    ~LocalServer() { close(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens at path, mode 0600. A stale socket file left at path by a process that is gone
    // is replaced; any other file there is left alone (AlreadyExists).
    SysError listen(const std::string& path);
    void close();

    int fd() const { return m_listener.fd(); }
    bool listening() const { return m_listener.valid(); }

    // The next waiting connection, or an invalid StreamFd when none waits.
    StreamFd accept();

private:
    StreamFd m_listener;
    std::string m_path;
};

// A blocking connect with a time-out; the socket comes back non-blocking.
SysError connectLocal(const std::string& path, StreamFd& out, Duration timeout);

}  // namespace platform
