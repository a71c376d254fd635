#pragma once
// A serial device node (a UART, a USB serial adapter, a pty slave) opened for this process
// alone, with non-blocking I/O and the modem-line, queue and counter queries that the
// serial layer builds its port semantics on.
//
// Thread safety: one reader, one writer and one watcher (queries) may use the device at
// the same time; open and close are not concurrent with anything else.

#include <cstdint>
#include <string>

#include "platform/SysError.h"
#include "platform/TtyTermios.h"
#include "platform/UucpLock.h"

namespace platform {

// Modem-line bits of modemLines()/setModemLines().
namespace modem {
inline constexpr unsigned DTR = 0x01;
inline constexpr unsigned RTS = 0x02;
inline constexpr unsigned CTS = 0x04;
inline constexpr unsigned DSR = 0x08;
inline constexpr unsigned RING = 0x10;
inline constexpr unsigned DCD = 0x20;
}  // namespace modem

// Running totals the driver keeps since the device came up.
struct LineCounters {
    std::uint32_t rx = 0, tx = 0;
    std::uint32_t cts = 0, dsr = 0, ring = 0, dcd = 0;  // transitions
    std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

class TtyDevice {
public:
    TtyDevice() = default;
    ~TtyDevice();
    TtyDevice(const TtyDevice&) = delete;
    TtyDevice& operator=(const TtyDevice&) = delete;

    // Opens the node without waiting for carrier, saves its termios, and takes it for this
    // process alone: the UUCP lock file other terminal programs honour (see UucpLock), named
    // after the device node the path leads to (through symbolic links), an advisory lock,
    // and exclusive mode for later openers. A node held elsewhere gives
    // AccessDenied (5); a node that is not a terminal InvalidFunction (1). Nothing stays
    // open or locked after a failure.
    SysError open(const std::string& path);
    // Restores the saved termios, gives up exclusive mode and the locks, closes.
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    SysError setFormat(const tty::LineFormat& format);

    SysError modemLines(unsigned& bits) const;
    SysError setModemLines(unsigned bits, bool on);
    SysError setBreak(bool on);

    SysError inQueue(std::uint32_t& bytes) const;
    SysError outQueue(std::uint32_t& bytes) const;
    // NotSupported where the driver keeps no counters (ptys, some USB adapters).
    SysError counters(LineCounters& out) const;

    SysError discardInput();
    SysError discardOutput();

    // Non-blocking: got/written 0 with Success when the device has nothing now / no room.
    // A line that has hung up, or a device that went away, gives DeviceNotConnected (1167).
    SysError readSome(void* buffer, std::size_t n, std::size_t& got);
    SysError writeSome(const void* buffer, std::size_t n, std::size_t& written);

private:
    int m_fd = -1;
    bool m_exclusive = false;
    UucpLock m_uucpLock;
    tty::SavedTermios m_saved;
};

// Asks a device node whether a serial port is behind it (a UART of known type, a USB
// adapter or another terminal driver with a line), without waiting and without changing it.
bool probeSerialPort(const std::string& path);

// Whether this process could take the port now: opens it without waiting for carrier,
// tries the UUCP lock file and the advisory lock as the real open does and gives them up
// again, never touching its line settings. Success, or AccessDenied (5) when another
// program holds it (its lock file, its advisory lock or exclusive mode), or the error that
// kept the node from opening.
SysError testPortFree(const std::string& path);

// Whether standard error is a terminal someone watches (not a pipe, a file or the journal).
bool standardErrorIsTerminal();

// The line settings of a port nobody else holds, read as testPortFree does (nothing is
// changed on the line).
SysError readPortFormat(const std::string& path, tty::LineFormat& out);

}  // namespace platform
