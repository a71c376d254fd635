#pragma once
// The numbers shared by the main window, the transfer worker, the engine and the cradle
// layer: the worker's jobs and every window message the transfer machinery posts. The
// thread's own commands and states are the thread's (sendra/worker/Thread.h).
// All messages are posted through IMessageSink, never sent; strings travel in the message's
// text as copies.

#include <cstdint>

#include "sendra/serial/MessageSink.h"
#include "sendra/serial/PortLink.h"

namespace sendra {

// Window messages of the transfer machinery.
// Progress and status of the current file; wParam is an XferProgressCode.
inline constexpr unsigned WM_XFER_PROGRESS = WM_USER + 1000;
// Bytes were received (port line-event thread); wParam and lParam 0.
inline constexpr unsigned WM_XFER_RECEIVED = WM_USER + 1017;
// Bytes were sent (every successful port write); wParam the count written. It is the
// port's own transmit notice.
inline constexpr unsigned WM_XFER_SENT = WM_PORT_TRANSMITTED;
// DSR (docking) changed; wParam 0x20 (the DSR-on modem status bit) when
// DSR is on, else 0.
inline constexpr unsigned WM_XFER_DSR = WM_USER + 1019;
// CTS went on after a port set-up that ended with a cradle notice; wParam 0x10
// (the CTS-on modem status bit).
inline constexpr unsigned WM_XFER_CTS = WM_USER + 1020;
// The worker is idle and waits for a command; wParam the last command (0 before the
// first), lParam its result.
inline constexpr unsigned WM_XFER_IDLE = WM_USER + 1201;
// The worker starts a command; wParam the command, lParam 0.
inline constexpr unsigned WM_XFER_BUSY = WM_USER + 1202;
// The sender switched the CTS handshake on; lParam the notice 0xA0000101.
inline constexpr unsigned WM_XFER_CTS_HANDSHAKE = WM_USER + 1203;
// Overwrite question; text the file name, wParam and lParam 0. The worker waits until
// the window answers through it (options word and answer event, or the stop request for
// Cancel).
inline constexpr unsigned WM_XFER_OVERWRITE = WM_USER + 1204;

// wParam of WM_XFER_PROGRESS; lParam as noted.
enum XferProgressCode : std::uintptr_t {
    kProgressPosition = 1,   // lParam: bytes done in the current file
    kProgressStatus = 2,     // lParam: status text id
    kProgressFileEnd = 3,    // lParam: 0 success, -1 failure
    kProgressFileStart = 4,  // lParam: total bytes; the position is 0
    kProgressSetText = 5,    // the window's own direct call; the worker never posts it
    kProgressText = 6,       // text: the progress text (copy); lParam 0
};

// The worker's jobs: commands of its queue after the thread's own (ThreadCommand), also the
// job numbers the window and the automation object use.
enum XferJob : std::uint32_t {
    kJobTransmit = 9,      // send the file list
    kJobReceiveOnce = 10,  // receive one batch
    kJobReceiveContinuous = 11,
    kJobSetupPort = 13,  // open the port and set up the cradle
    kJobNop = 15,        // does nothing; tells the window that the worker is free
};

// Status text posted by the progress object when it goes away (the idle text).
inline constexpr std::intptr_t kStatusIdleText = 57345;

}  // namespace sendra
