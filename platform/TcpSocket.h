#pragma once
// TCP connections for network serial ports and their servers (the simulator, test peers).
// Sockets are non-blocking; every wait also watches an optional abort event. Nagle's
// delay is off, as serial traffic is many small writes that must go out at once.
//
// Thread safety: one thread may send while another receives; connect, accept and close
// are not concurrent with anything else on the same object.

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/SysError.h"

namespace platform {

class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int connectedFd);  // takes ownership
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Resolves host (name, IPv4 or IPv6) and connects to the first address that answers
    // within the time-out. HostNotFound (11001), ConnectionRefused (10061),
    // ConnectionTimedOut (10060), OperationAborted when abort is set.
    SysError connect(const std::string& host, const std::string& port, Duration timeout,
                     Event* abort = nullptr);
    void close();
    // Ends the sending direction; the peer reads end of stream.
    void shutdownSend();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Non-blocking: sent/got 0 with Success when there is no room / nothing now. A peer
    // that closed the connection gives ConnectionReset (10054).
    SysError sendSome(const void* data, std::size_t n, std::size_t& sent);
    SysError receiveSome(void* buffer, std::size_t n, std::size_t& got);
    // Sends everything within the time-out; Timeout or OperationAborted leave `sent` short.
    SysError sendAll(const void* data, std::size_t n, Duration timeout, Event* abort,
                     std::size_t& sent);

private:
    int m_fd = -1;
};

// A listening socket on the loopback or any interface.
class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on host:port; port 0 picks a free port (see port()). host "" listens on all
    // interfaces.
    SysError listen(const std::string& host, std::uint16_t port);
    void close();
    std::uint16_t port() const { return m_port; }
    int fd() const { return m_fd; }
    // Waits up to `timeout` for a connection; TimedOut gives WaitTimeout (258).
    SysError accept(TcpSocket& out, Duration timeout, Event* abort = nullptr);

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

}  // namespace platform
