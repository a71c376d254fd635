#pragma once
// One direction of an asynchronous serial line (8 data bits, no parity, one stop bit) seen
// at the level of its waveform. When sender and receiver use the same rate a byte arrives as
// it was sent; when they differ, the receiver samples the sender's bits at its own bit time
// and gets the garbage a real UART would make of them. Deterministic, no I/O, no clock of
// its own: the caller says what time it is.
//
// The wire serialises: a byte handed over while an earlier frame still waits to be received
// starts when that frame ends. The wire does not hold bytes back until their time has come;
// pacing is the caller's business, and a caller that hands bytes over faster than the rate
// allows gets them through at once when the rates match (an infinitely fast line, with the
// times it was given). Only a frame that a mismatched receiver is still sampling past the
// end of everything sent so far waits until the clock has passed it.
//
// Thread safety: none.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/Clock.h"

namespace emu {

using platform::Duration;

inline constexpr int kBitsPerFrame = 10;

struct TimedByte {
    Duration time{};
    std::uint8_t value = 0;
};

// Length of one bit at `rate` bits per second (at least 1 ns).
Duration bitTime(int rate);
// Length of one 10-bit frame at `rate`.
Duration frameTime(int rate);

class UartWire {
public:
    // The transmitter, set to senderRate, takes the byte at time t.
    void send(Duration t, std::uint8_t value, int senderRate);

    // Appends to `out` what a receiver listening at receiverRate has received by `now`.
    // A receiverRate of 0 means nobody listens: everything on the wire is lost. Stops after
    // maxBytes, so that a receiver that changes its rate on a byte can do so in time.
    void receive(Duration now, int receiverRate, std::vector<TimedByte>& out,
                 std::size_t maxBytes = SIZE_MAX);

    // The earliest time at which receive() can deliver more without further sends, or
    // nothing when it has nothing left to deliver.
    std::optional<Duration> nextDecodeTime(int receiverRate) const;

    // Everything on the wire is lost (the line was cut or purged).
    void clear();

    bool idle() const { return m_frames.empty(); }

private:
    struct Frame {
        Duration start{};
        Duration bit{};
        std::uint8_t value = 0;
        int rate = 0;
        Duration end() const { return start + bit * kBitsPerFrame; }
        int levelOfBit(int index) const;  // 0 start bit, 1..8 data, 9 stop
    };

    int levelAt(Duration t) const;
    std::optional<Duration> nextFallingEdge(Duration from) const;
    void dropFramesBefore(Duration t);

    Duration pendingEnd() const { return m_frames.empty() ? Duration{} : m_frames.back().end(); }

    std::deque<Frame> m_frames;
    // The receiver is idle and looks for the falling edge of a start bit from here on.
    Duration m_searchFrom{};
};

}  // namespace emu
