#pragma once
// The device under a serial port object: a tty, a network port (RFC 2217) or the in-memory
// test line. Each backend gives the operations of a communications device with their
// classic meaning, and the clock it runs on, so that callers measure and wait in the
// device's time (a virtual clock for the in-memory line).
//
// Thread safety: a read, a write and an event wait may run at the same time on three
// threads; every other call comes from one thread at a time. Every blocking call ends
// early, with OperationAborted, when the given abort (or wake) event is set.

#include <memory>
#include <span>
#include <string>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "sendra/serial/CommTypes.h"

namespace sendra {

// What the transfers ask before each block. The transmit queue is not part of it: writes
// wait for it themselves, and asking for it here cost a system call a block.
struct CommStatus {
    DWORD errors = 0;   // CE_ flags since the last query; the query clears them
    DWORD inQueue = 0;  // bytes received and not yet read
};

class ICommDevice {
public:
    virtual ~ICommDevice() = default;

    virtual platform::Clock& clock() = 0;

    // Opens the port for this process alone. AccessDenied (5) when another holds it,
    // FileNotFound (2) when there is no such port. Nothing stays open after a failure.
    virtual SysError open(const std::string& portName) = 0;
    // Releases the port and restores what open() changed on it. Harmless when closed.
    virtual void close() = 0;

    virtual SysError setupQueues(DWORD rxBytes, DWORD txBytes) = 0;
    // Applies rate, data format, flow control and the DTR/RTS control of the settings.
    virtual SysError setState(const DCB& dcb) = 0;

    // Reads up to n bytes under the time-out rules; got is the count read.
    virtual SysError read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                          platform::Event& abort, DWORD& got) = 0;
    // Writes n bytes; returns when they have left, or short when the write time-out ran
    // out first (bytes that had not left by then are discarded). written is the count sent.
    virtual SysError write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                           platform::Event& abort, DWORD& written) = 0;
    // Waits until everything written has left the transmitter.
    virtual SysError drain(platform::Event& abort) = 0;
    // As drain(), for the flush of the port link.
    virtual SysError flush(platform::Event& abort) = 0;

    // Reports and clears the line errors; gives the receive queue's fill level.
    virtual SysError clearError(CommStatus& status) = 0;
    // Bytes written and not yet sent, for a caller that shows them; a device that cannot
    // tell reports none.
    virtual SysError outQueue(DWORD& bytes) {
        bytes = 0;
        return platform::err::Success;
    }
    virtual SysError purge(DWORD flags) = 0;
    // SETDTR, CLRDTR, SETRTS, CLRRTS (and SETBREAK/CLRBREAK where the device has them).
    virtual SysError escape(DWORD function) = 0;
    // MS_ bits of the input lines.
    virtual SysError modemStatus(DWORD& status) = 0;

    // Selects the EV_ bits that waitEvent() reports; clears events seen so far.
    virtual SysError setEventMask(DWORD mask) = 0;
    // Waits until an event of the mask happens (events = the EV_ bits, woken = -1) or one
    // of the manual-reset events `wake` is set (woken = its index, events = 0). Events that
    // happened since the previous wait are reported at once. When several things are
    // there together, wake[0] comes first, then the line events, then the other wakes.
    virtual SysError waitEvent(std::span<platform::Event* const> wake, DWORD& events,
                               int& woken) = 0;
};

// Makes the device for a port name and tells the clock its devices run on.
class IDeviceProvider {
public:
    virtual ~IDeviceProvider() = default;
    virtual std::unique_ptr<ICommDevice> createDevice(const std::string& portName) = 0;
    virtual platform::Clock& clock() = 0;
};

// Real ports on the system clock: "rfc2217://host:port" gives a network port, every other
// name a tty (see DevicePath).
IDeviceProvider& systemDevices();

}  // namespace sendra
