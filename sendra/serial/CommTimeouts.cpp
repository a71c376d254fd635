/*
 * Turns COMMTIMEOUTS into absolute deadlines on the shared clock, with Duration::max() meaning no
 * limit. ReadTimer picks its mode once at construction; afterwards update records arrivals, done
 * decides whether the read ends, and deadline tells the caller how long to wait. writeDeadline and
 * timeLeft serve writes and waits.
 */
#include "sendra/serial/CommTimeouts.h"

#include <algorithm>
#include <chrono>

namespace sendra {

using platform::Duration;

namespace {

constexpr Duration kForever = Duration::max();

Duration ms(std::uint64_t n) {
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(n));
}

}  // namespace

ReadTimer::ReadTimer(const COMMTIMEOUTS& t, DWORD count, Duration start)
    : m_count(count), m_total(kForever), m_interval(kForever) {
    const DWORD interval = t.ReadIntervalTimeout;
    const DWORD mult = t.ReadTotalTimeoutMultiplier;
    const DWORD constant = t.ReadTotalTimeoutConstant;
    if (readReturnsAtOnce(t)) {
        m_mode = Mode::Immediate;
    } else if (interval == MAXDWORD && mult == MAXDWORD && constant != MAXDWORD) {
        m_mode = Mode::FirstByte;
        // A constant of 0 leaves m_total at max, so the read waits for ever for its first byte.
        if (constant != 0) m_total = start + ms(constant);
    } else {
        m_mode = Mode::Timed;
        if (mult != 0 || constant != 0)
            m_total = start + ms(std::uint64_t{mult} * count + std::uint64_t{constant});
        if (interval != 0 && interval != MAXDWORD) m_interval = ms(interval);
    }
}

void ReadTimer::update(DWORD got, Duration now) {
    // Only a rising count moves m_lastByte, so polls that bring no new bytes keep the interval
    // running from the last arrival.
    if (got > m_got) m_lastByte = now;
    m_got = got;
}

Duration ReadTimer::deadline() const {
    Duration d = m_total;
    if (m_mode == Mode::Timed && m_got > 0 && m_interval != kForever)
        d = std::min(d, m_lastByte + m_interval);
    return d;
}

bool ReadTimer::done(Duration now) const {
    if (m_got >= m_count) return true;
    switch (m_mode) {
        case Mode::Immediate:
            return true;
        case Mode::FirstByte:
            if (m_got > 0) return true;
            break;
        case Mode::Timed:
            break;
    }
    return now >= deadline();
}

Duration writeDeadline(const COMMTIMEOUTS& t, DWORD count, Duration start) {
    const DWORD mult = t.WriteTotalTimeoutMultiplier;
    const DWORD constant = t.WriteTotalTimeoutConstant;
    if (mult == 0 && constant == 0) return kForever;
    return start + ms(std::uint64_t{mult} * count + std::uint64_t{constant});
}

Duration timeLeft(const platform::Clock& clock, Duration deadline) {
    if (deadline == kForever) return kForever;
    const Duration left = deadline - clock.now();
    return left.count() < 0 ? Duration::zero() : left;
}

}  // namespace sendra
