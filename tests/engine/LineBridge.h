#pragma once
// Joins the far end of an in-memory line to a byte stream: what the engine writes goes out on
// the stream, what comes in on the stream reaches the engine. The stream is a peer program's
// standard input and output on a socket pair (lrzsz). The line runs on the system clock.
//
// The line's receive queue holds 20000 bytes and does not hold the peer back, so a peer that
// streams without waiting for answers (Y-Modem-G) must be joined through a pty instead.
//
// A stream that ends (the peer exited) can be answered with two CANs towards the engine, as
// a terminal leaving its transfer state would: an engine that still waits for the peer's
// invitation then ends at once instead of after its time-out.
//
// Thread safety: one thread carries the stream to the line; the line's hook (on the engine's
// thread) writes to the stream.

#include <atomic>
#include <thread>

#include "platform/Event.h"
#include "sendra/serial/MemoryLine.h"

namespace enginetest {

class LineBridge {
public:
    // readFd and writeFd are not owned; they must stay open until the bridge is gone.
    // latency delays every byte by that much in each direction, as a line through a
    // network or a USB adapter does.
    LineBridge(sendra::MemoryLine& line, int readFd, int writeFd, bool cancelWhenClosed,
               platform::Duration latency = {});
    ~LineBridge();
    LineBridge(const LineBridge&) = delete;
    LineBridge& operator=(const LineBridge&) = delete;

    // Whether the stream has ended.
    bool closed() const { return m_closed; }

private:
    void pump();
    void toStream(const std::vector<std::uint8_t>& bytes);

    sendra::MemoryLine& m_line;
    int m_readFd;
    int m_writeFd;
    bool m_cancelWhenClosed;
    platform::Duration m_latency;
    std::atomic<bool> m_closed{false};
    platform::Event m_quit;
    std::thread m_thread;
};

}  // namespace enginetest
