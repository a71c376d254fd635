#pragma once
// Monotonic time as the protocol layers see it. Real ports run on the system clock; the
// in-memory test line can run on a virtual clock so that time-outs of many seconds cost
// no real time.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

using Duration = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Time since an arbitrary fixed origin; never goes back.
    virtual Duration now() const = 0;
    virtual void sleepFor(Duration d) = 0;

    double elapsedMs(Duration since) const {
        return std::chrono::duration<double, std::milli>(now() - since).count();
    }
};

// The steady clock of the machine.
class SystemClock final : public Clock {
public:
    Duration now() const override;
    void sleepFor(Duration d) override;
};

Clock& systemClock();

// Waits of the calling thread end as close to their deadline as the system can make them,
// instead of being allowed to run late by a few tens of microseconds so that wake-ups can
// be merged. For loops whose deadlines model time on a line.
void preferPreciseWakeUps();

// A clock that moves only when told to: sleepFor advances it at once, and advance() may be
// called from any thread.
class VirtualClock final : public Clock {
public:
    Duration now() const override;
    void sleepFor(Duration d) override { advance(d); }
    void advance(Duration d);
    // Moves the clock to t unless it is already past it.
    void advanceTo(Duration t);

private:
    mutable std::mutex m_mutex;
    Duration m_now{0};
};

// Measures elapsed time on a clock (the system clock unless told otherwise).
class Stopwatch {
public:
    explicit Stopwatch(const Clock& clock = systemClock()) : m_clock(&clock) { restart(); }
    void restart() { m_start = m_clock->now(); }
    Duration elapsed() const { return m_clock->now() - m_start; }
    double elapsedMs() const { return m_clock->elapsedMs(m_start); }
    double elapsedSeconds() const { return elapsedMs() / 1000.0; }

private:
    const Clock* m_clock;
    Duration m_start{};
};

}  // namespace platform
