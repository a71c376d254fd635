/*
 * Carries bytes both ways between a MemoryLine and two file descriptors. A hook on the line sends
 * each data write of the engine to writeFd, either at once or latency later on the line's clock. A
 * thread started in the constructor reads readFd and puts what it reads onto the line. The
 * destructor removes the hook before setting the quit event and joining the thread, so no new
 * write starts while the thread ends. When the stream ends, m_closed stops further writes and, if
 * asked, two CANs go to the engine.
 */
#include "LineBridge.h"

#include <poll.h>

#include "platform/FdWait.h"
#include "platform/StreamFd.h"
#include "sendra/xfer/XferProtocol.h"

namespace enginetest {

using platform::IoResult;

LineBridge::LineBridge(sendra::MemoryLine& line, int readFd, int writeFd, bool cancelWhenClosed,
                       platform::Duration latency)
    : m_line(line),
      m_readFd(readFd),
      m_writeFd(writeFd),
      m_cancelWhenClosed(cancelWhenClosed),
      m_latency(latency) {
    m_line.setHook([this](const sendra::NearEvent& event) {
        if (event.kind != sendra::NearEvent::Kind::Data) return;
        if (m_latency <= platform::Duration::zero()) {
            toStream(event.bytes);
            return;
        }
        // The scheduled action keeps its own copy of the bytes.
        m_line.at(m_line.clock().now() + m_latency,
                  [this, bytes = event.bytes](sendra::MemoryLine&) { toStream(bytes); });
    });
    m_thread = std::thread([this] { pump(); });
}

LineBridge::~LineBridge() {
    m_line.setHook(nullptr);
    m_quit.set();
    m_thread.join();
}

void LineBridge::toStream(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !m_closed) {
        const IoResult r = platform::writeSome(m_writeFd, bytes.data() + at, bytes.size() - at);
        if (r.ok()) {
            at += r.count;
        } else if (r.status == IoResult::Status::WouldBlock) {
            // Waits up to 1 s for room in the stream or for the quit event, then tries again.
            platform::waitFd(m_writeFd, POLLOUT, {&m_quit}, std::chrono::seconds(1));
        } else {
            return;  // the peer has gone; what it missed shows up as its silence
        }
    }
}

void LineBridge::pump() {
    std::uint8_t buffer[4096];
    for (;;) {
        const auto w = platform::waitFd(m_readFd, POLLIN, {&m_quit}, platform::Duration(-1));
        if (w.kind == platform::FdWaitResult::Kind::EventSet) return;
        const IoResult r = platform::readSome(m_readFd, buffer, sizeof buffer);
        if (r.ok() && r.count > 0) {
            if (m_latency > platform::Duration::zero())
                m_line.writeAfter(m_latency, std::vector<std::uint8_t>(buffer, buffer + r.count));
            else
                m_line.write(std::span(buffer, r.count));
            continue;
        }
        if (r.status == IoResult::Status::WouldBlock) continue;
        // Zero bytes or an error ends the stream; setting m_closed also stops the loop in
        // toStream.
        m_closed = true;
        if (m_cancelWhenClosed) m_line.write(std::vector<std::uint8_t>{sendra::CAN, sendra::CAN});
        return;
    }
}

}  // namespace enginetest
