#pragma once
// A form's timer (Timer1, Timer2) on a clock: enabled, it fires once its interval has passed
// since it was enabled; the program's handlers disable the timer when it fires, so each
// enable gives one interval. Fires only when asked (Enabled()), as a form's timer fires only
// while the program dispatches events.

#include "platform/Clock.h"

namespace docktune {

class FormTimer {
public:
    FormTimer(platform::Clock& clock, platform::Duration interval)
        : m_clock(&clock), m_interval(interval) {}

    void SetClock(platform::Clock& clock) { m_clock = &clock; }
    platform::Duration Interval() const { return m_interval; }

    void SetEnabled(bool enabled);
    // Runs the timer's handler (which disables it) when it is due; then whether it is still
    // enabled.
    bool Enabled();
    // Time left until it fires; zero when disabled or due.
    platform::Duration Remaining() const;

private:
    platform::Clock* m_clock;
    platform::Duration m_interval;
    bool m_enabled = false;
    platform::Duration m_due{};
};

}  // namespace docktune
