#pragma once
// Line settings of a terminal device through the kernel's termios2 interface, so that any
// integer rate can be set, not only the classic Bxxx table. The only place that touches
// the kernel's termios structures.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/SysError.h"

namespace platform::tty {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineFormat {
    std::uint32_t baud = 9600;
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false;  // hardware handshake (both directions on Linux)
    bool xonXoffOut = false;  // honour XON/XOFF from the peer
    bool xonXoffIn = false;   // send XON/XOFF when our input fills
    unsigned char xonChar = 0x11;
    unsigned char xoffChar = 0x13;
};

// ioctl() retried while a signal interrupts it; -1 with errno set on failure.
int control(int fd, unsigned long request, void* arg = nullptr);

// The complete termios state of a line, kept so that it can be restored at close.
struct SavedTermios {
    alignas(8) std::array<std::byte, 64> bytes{};
    bool valid = false;
};

SysError save(int fd, SavedTermios& out);
SysError restore(int fd, const SavedTermios& saved);

// Raw mode: no echo, line editing, character translation or signals; 8 data bits.
SysError makeRaw(int fd);

// Raw mode with the given format; receiver on, modem lines do not hang the line up, and
// closing does not drop the modem lines behind the caller's back.
SysError apply(int fd, const LineFormat& format);

// Drops bytes received and not read, and/or written and not sent.
SysError discard(int fd, bool input, bool output);

// The output rate currently set on the line (on a pty master: the slave's setting).
SysError readBaud(int fd, std::uint32_t& baud);
// The line settings currently set (rate, data bits, parity, stop bits, flow control).
SysError readFormat(int fd, LineFormat& out);

}  // namespace platform::tty
