#pragma once
// A pseudo-terminal pair for tests and the simulator. The slave path is opened like a serial
// port by the code under test; the master plays the device at the other end of the cable.
// A pty carries data only: it has no modem lines, and its rate is a setting without effect,
// but the rate the slave side set can be read here.
//
// Thread safety: one thread may read while another writes; open/close are not concurrent
// with anything else.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/SysError.h"

namespace platform {

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Creates the pair and puts the slave in raw mode. With holdSlave the object keeps the
    // slave open too, so that the master sees no hang-up while the code under test closes
    // and reopens the slave. Any previous pair is closed first.
    SysError open(bool holdSlave = true);
    void close();
    bool isOpen() const { return m_master >= 0; }

    // Non-blocking master descriptor, for poll(); -1 when closed.
    int masterFd() const { return m_master; }
    // "/dev/pts/N"; empty when closed.
    const std::string& slavePath() const { return m_slavePath; }
    // Closes the slave descriptor held since open(); the master then sees a hang-up when
    // no one else has the slave open.
    void releaseSlave();

    // The rate last set on the slave side; 0 when it cannot be read.
    std::uint32_t slaveBaud() const;

    // Writes every byte to the master side within the time-out; false on time-out, on an
    // error, or when `abort` is set.
    bool write(const void* data, std::size_t n,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
               Event* abort = nullptr);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

    // Waits up to `timeout` for the first byte, then returns what is there (at most max).
    // Empty on time-out, error, hang-up or abort.
    std::vector<std::uint8_t> read(std::size_t max, std::chrono::milliseconds timeout,
                                   Event* abort = nullptr);
    // Collects bytes until n came or the time-out ran out; returns what came.
    std::vector<std::uint8_t> readExactly(std::size_t n, std::chrono::milliseconds timeout);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

}  // namespace platform
