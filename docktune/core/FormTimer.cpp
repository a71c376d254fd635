/*
 * A one-shot timer on the port's clock: enabling stamps a due time, and polling Enabled() clears
 * the flag once that time is reached.
 */
#include "docktune/core/FormTimer.h"

namespace docktune {

void FormTimer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    // Enabling again restarts the interval from now; disabling leaves m_due as it was, which
    // Remaining never reads.
    if (enabled) m_due = m_clock->now() + m_interval;
}

bool FormTimer::Enabled() {
    // Timer1_Timer and Timer2_Timer: each disables its own timer.
    if (m_enabled && m_clock->now() >= m_due) m_enabled = false;
    return m_enabled;
}

platform::Duration FormTimer::Remaining() const {
    if (!m_enabled) return platform::Duration::zero();
    const platform::Duration now = m_clock->now();
    return now >= m_due ? platform::Duration::zero() : m_due - now;
}

}  // namespace docktune
