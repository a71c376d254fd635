#pragma once
// The time-out rules of COMMTIMEOUTS as small timers that every device backend shares, so
// that a read on a tty, a network port and the in-memory line ends at the same moments.

#include "platform/Clock.h"
#include "platform/Event.h"
#include "sendra/serial/CommTypes.h"

namespace sendra {

// The read rule that returns at once with what is buffered, waiting for nothing.
inline constexpr COMMTIMEOUTS kReadReturnsAtOnce{MAXDWORD, 0, 0, 0, 0};

inline bool readReturnsAtOnce(const COMMTIMEOUTS& t) {
    return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
           t.ReadTotalTimeoutConstant == 0;
}

// Follows one read: feed it the running byte count, ask whether the read is over and
// until when to wait for more.
class ReadTimer {
public:
    ReadTimer(const COMMTIMEOUTS& t, DWORD count, platform::Duration start);

    // Records that `got` bytes (in all) have arrived by `now`.
    void update(DWORD got, platform::Duration now);
    // True when the read ends now: the buffer is full, the rules return at once, or a
    // deadline has passed.
    bool done(platform::Duration now) const;
    // When the read ends if nothing more comes; Duration::max() when it waits for ever.
    platform::Duration deadline() const;

private:
    enum class Mode { Immediate, FirstByte, Timed };
    Mode m_mode;
    DWORD m_count;
    DWORD m_got = 0;
    platform::Duration m_total;     // absolute end, or max
    platform::Duration m_interval;  // interval length, or max
    platform::Duration m_lastByte{};
};

// Runs a read of n bytes under the time-out rules, for every backend alike:
// take(got) moves what has arrived into the buffer after the `got` bytes already there and
// returns the new count (or an error); wait(deadline) waits for more, for the abort, or
// until the deadline on the clock. Ends with OperationAborted as soon as abort is set.
template <typename Take, typename Wait>
SysError readUnderTimeouts(platform::Clock& clock, const COMMTIMEOUTS& timeouts, DWORD n,
                           const platform::Event& abort, DWORD& got, Take take, Wait wait) {
    got = 0;
    ReadTimer timer(timeouts, n, clock.now());
    for (;;) {
        if (abort.isSet()) return platform::err::OperationAborted;
        if (SysError e = take(got)) return e;
        timer.update(got, clock.now());
        if (timer.done(clock.now())) return platform::err::Success;
        if (SysError e = wait(timer.deadline())) return e;
    }
}

// The absolute end of a write of `count` bytes started at `start`; Duration::max() when
// the time-outs set no limit.
platform::Duration writeDeadline(const COMMTIMEOUTS& t, DWORD count, platform::Duration start);

// Time left until `deadline` on `clock`, never negative; Duration::max() stays max.
platform::Duration timeLeft(const platform::Clock& clock, platform::Duration deadline);

}  // namespace sendra
