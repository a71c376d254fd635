// Uses the kernel's own termios2 definitions; <termios.h> must not be included here, as its
// struct termios differs from the kernel's.
#include "platform/TtyTermios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace platform::tty {

// save and restore copy sizeof(termios2) bytes into and out of SavedTermios::bytes, so the build
// stops here if the kernel structure outgrows the 64-byte buffer.
static_assert(sizeof(termios2) <= sizeof(SavedTermios::bytes));

// Only EINTR repeats the call; any other failure returns -1 at once, leaving errno from that call
// for lastError() in get, set and discard.
int control(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

namespace {

SysError get(int fd, termios2& t) {
    return control(fd, TCGETS2, &t) < 0 ? lastError() : err::Success;
}

// TCSETS2 applies the settings at once, without waiting for pending output; the const_cast only
// fits the non-const void* that control takes.
SysError set(int fd, const termios2& t) {
    return control(fd, TCSETS2, const_cast<termios2*>(&t)) < 0 ? lastError() : err::Success;
}

// Both makeRaw and apply start from this, so parity checking (INPCK) and mark/space parity
// (CMSPAR) end up cleared and only apply sets them again. VMIN 1 with VTIME 0 lets a blocking read
// return as soon as one byte is there.
void clearToRaw(termios2& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | IMAXBEL | IUCLC | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    t.c_cflag |= CS8 | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Anything outside 5 to 7 gives CS8; apply has already rejected counts outside 5 to 8.
tcflag_t sizeBits(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

}  // namespace

// valid is set only after the read succeeded, so a failed save leaves restore with nothing to do.
SysError save(int fd, SavedTermios& out) {
    termios2 t{};
    if (SysError e = get(fd, t)) return e;
    std::memcpy(out.bytes.data(), &t, sizeof t);
    out.valid = true;
    return err::Success;
}

SysError restore(int fd, const SavedTermios& saved) {
    if (!saved.valid) return err::Success;
    termios2 t{};
    std::memcpy(&t, saved.bytes.data(), sizeof t);
    return set(fd, t);
}

SysError makeRaw(int fd) {
    termios2 t{};
    if (SysError e = get(fd, t)) return e;
    clearToRaw(t);
    return set(fd, t);
}

SysError apply(int fd, const LineFormat& f) {
    // Checked before the line is read, so a zero rate or a count such as 9 leaves the settings
    // untouched.
    if (f.baud == 0 || f.dataBits < 5 || f.dataBits > 8) return err::InvalidParameter;
    termios2 t{};
    if (SysError e = get(fd, t)) return e;
    clearToRaw(t);
    // Clearing HUPCL keeps DTR and RTS up at close; CLOCAL, set next, makes the line ignore
    // carrier.
    t.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= sizeBits(f.dataBits) | CLOCAL | CREAD;
    switch (f.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        // CMSPAR makes the parity bit fixed: with PARODD it is always 1 (mark), without it always
        // 0 (space).
        case Parity::Mark:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    if (f.parity != Parity::None) t.c_iflag |= INPCK;
    // With five data bits CSTOPB means one and a half stop bits.
    if (f.stopBits != StopBits::One) t.c_cflag |= CSTOPB;
    if (f.rtsCtsFlow) t.c_cflag |= CRTSCTS;
    if (f.xonXoffOut) t.c_iflag |= IXON;
    if (f.xonXoffIn) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = f.xonChar;
    t.c_cc[VSTOP] = f.xoffChar;
    // Both the output and the input rate field (shifted by IBSHIFT) become BOTHER, so the kernel
    // takes the numeric c_ospeed and c_ispeed; a rate such as 250000, absent from the Bxxx table,
    // is stored as given.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = f.baud;
    t.c_ispeed = f.baud;
    return set(fd, t);
}

SysError discard(int fd, bool input, bool output) {
    if (!input && !output) return err::Success;
    // TCFLSH takes the queue selector as the argument's value, not as a pointer to it.
    const long which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return control(fd, TCFLSH, reinterpret_cast<void*>(which)) < 0 ? lastError() : err::Success;
}

SysError readBaud(int fd, std::uint32_t& baud) {
    termios2 t{};
    if (SysError e = get(fd, t)) return e;
    baud = t.c_ospeed;
    return err::Success;
}

// CSTOPB reads back as Two even at five data bits, so a line set to OneAndHalf is reported as Two.
SysError readFormat(int fd, LineFormat& out) {
    termios2 t{};
    if (SysError e = get(fd, t)) return e;
    out.baud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            out.dataBits = 5;
            break;
        case CS6:
            out.dataBits = 6;
            break;
        case CS7:
            out.dataBits = 7;
            break;
        default:
            out.dataBits = 8;
            break;
    }
    if (!(t.c_cflag & PARENB)) {
        out.parity = Parity::None;
    } else if (t.c_cflag & CMSPAR) {
        out.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    } else {
        out.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    }
    out.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    out.rtsCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    out.xonXoffOut = (t.c_iflag & IXON) != 0;
    out.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    out.xonChar = t.c_cc[VSTART];
    out.xoffChar = t.c_cc[VSTOP];
    return err::Success;
}

}  // namespace platform::tty
