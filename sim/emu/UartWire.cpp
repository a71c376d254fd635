#include "sim/emu/UartWire.h"

#include <algorithm>

namespace emu {

Duration bitTime(int rate) {
    if (rate <= 0) return Duration(1);
    return std::max(Duration(1), Duration((1'000'000'000LL + rate / 2) / rate));
}

Duration frameTime(int rate) {
    return bitTime(rate) * kBitsPerFrame;
}

int UartWire::Frame::levelOfBit(int index) const {
    if (index <= 0) return 0;
    if (index >= 9) return 1;
    return (value >> (index - 1)) & 1;
}

void UartWire::send(Duration t, std::uint8_t value, int senderRate) {
    if (senderRate <= 0) return;
    // With nothing on the wire the receiver is idle; a burst handed over faster than the
    // rate must not leave it waiting in the future for the next byte.
    if (m_frames.empty()) m_searchFrom = std::min(m_searchFrom, t);
    Frame f;
    f.start = std::max(t, pendingEnd());
    f.bit = bitTime(senderRate);
    f.value = value;
    f.rate = senderRate;
    m_frames.push_back(f);
}

int UartWire::levelAt(Duration t) const {
    for (const Frame& f : m_frames) {
        if (t < f.start) return 1;
        if (t < f.end()) return f.levelOfBit(static_cast<int>((t - f.start) / f.bit));
    }
    return 1;
}

std::optional<Duration> UartWire::nextFallingEdge(Duration from) const {
    for (const Frame& f : m_frames) {
        if (f.end() <= from) continue;
        // The start bit always follows a mark (idle or the previous stop bit).
        if (f.start >= from) return f.start;
        for (int j = 1; j <= 8; ++j) {
            Duration boundary = f.start + f.bit * j;
            if (boundary < from) continue;
            if (f.levelOfBit(j - 1) == 1 && f.levelOfBit(j) == 0) return boundary;
        }
    }
    return std::nullopt;
}

void UartWire::dropFramesBefore(Duration t) {
    while (!m_frames.empty() && m_frames.front().end() <= t) m_frames.pop_front();
}

void UartWire::receive(Duration now, int receiverRate, std::vector<TimedByte>& out,
                       std::size_t maxBytes) {
    if (receiverRate <= 0) {
        clear();
        return;
    }
    const Duration rb = bitTime(receiverRate);
    const Duration known = std::max(now, pendingEnd());
    std::size_t delivered = 0;
    while (!m_frames.empty() && delivered < maxBytes) {
        dropFramesBefore(m_searchFrom);
        if (m_frames.empty()) break;
        const Frame& front = m_frames.front();
        if (front.rate == receiverRate && m_searchFrom <= front.start) {
            // Received as sent. The receiver is idle again from the frame's start on, so
            // that a byte handed over at the same time is not taken for a glitch.
            out.push_back({front.start, front.value});
            ++delivered;
            m_searchFrom = front.start;
            m_frames.pop_front();
            continue;
        }
        std::optional<Duration> edge = nextFallingEdge(m_searchFrom);
        if (!edge) {
            // Only the tails of frames whose edges lie behind the receiver are left.
            m_searchFrom = std::max(m_searchFrom, pendingEnd());
            m_frames.clear();
            break;
        }
        auto sample = [&](int k) { return *edge + rb * k + rb / 2; };
        if (sample(kBitsPerFrame - 1) > known) break;  // the waveform is not known that far
        if (levelAt(sample(0)) != 0) {
            m_searchFrom = sample(0);  // a glitch, not a start bit
            continue;
        }
        std::uint8_t value = 0;
        for (int k = 1; k <= 8; ++k)
            value |= static_cast<std::uint8_t>(levelAt(sample(k)) << (k - 1));
        // A missing stop bit (framing error) still delivers the sampled byte; the receiver
        // then waits for the line to rise before it looks for the next start bit.
        out.push_back({sample(kBitsPerFrame - 1), value});
        ++delivered;
        m_searchFrom = sample(kBitsPerFrame - 1);
    }
}

std::optional<Duration> UartWire::nextDecodeTime(int receiverRate) const {
    if (m_frames.empty() || receiverRate <= 0) return std::nullopt;
    const Frame& front = m_frames.front();
    if (front.rate == receiverRate && m_searchFrom <= front.start) return front.start;
    std::optional<Duration> edge = nextFallingEdge(m_searchFrom);
    if (!edge) return pendingEnd();
    const Duration rb = bitTime(receiverRate);
    return *edge + rb * (kBitsPerFrame - 1) + rb / 2;
}

void UartWire::clear() {
    m_searchFrom = std::max(m_searchFrom, pendingEnd());
    m_frames.clear();
}

}  // namespace emu
