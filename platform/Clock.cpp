#include "platform/Clock.h"

#include <sys/prctl.h>

#include <thread>

namespace platform {

Duration SystemClock::now() const {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleepFor(Duration d) {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

void preferPreciseWakeUps() {
    // The slack of one nanosecond is the smallest the kernel takes; it is a preference, so a
    // kernel that refuses it leaves the waits as they were.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Duration VirtualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::advance(Duration d) {
    if (d <= Duration::zero()) return;
    std::lock_guard lock(m_mutex);
    m_now += d;
}

void VirtualClock::advanceTo(Duration t) {
    std::lock_guard lock(m_mutex);
    if (t > m_now) m_now = t;
}

}  // namespace platform
