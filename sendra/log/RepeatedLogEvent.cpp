#include "sendra/log/RepeatedLogEvent.h"

#include <cmath>

#include "sendra/log/CLogSystem.h"
#include "sendra/log/Printf.h"

namespace sendra {

RepeatedLogEvent::RepeatedLogEvent(std::string name, const platform::Clock& clock)
    : m_name(std::move(name)), m_clock(clock) {}

RepeatedLogEvent::~RepeatedLogEvent() {
    if (m_counted > 0) WriteSum();
}

void RepeatedLogEvent::Occurred(int level, std::string_view text) {
    const platform::Duration now = m_clock.now();
    const bool flood = m_seen && now - m_last < kQuiet;
    m_seen = true;
    // Each sum ends with the occurrence before this one.
    if (!flood) {
        if (m_counted > 0) WriteSum();
        m_last = now;
        AppLog().LogLine(level, text);
        return;
    }
    // A flood that does not end is still told, once a period.
    if (m_counted > 0 && now - m_firstCounted >= kPeriod) WriteSum();
    m_last = now;
    if (m_counted == 0) {
        m_firstCounted = now;
        m_level = level;
    }
    ++m_counted;
}

std::optional<platform::Duration> RepeatedLogEvent::Flush() {
    if (m_counted == 0) return std::nullopt;
    const platform::Duration quietFor = m_clock.now() - m_last;
    if (quietFor < kQuiet) return platform::Duration(kQuiet) - quietFor;
    WriteSum();
    return std::nullopt;
}

void RepeatedLogEvent::WriteSum() {
    // Tenths of a second for a short span, whole seconds from 10 s on.
    const double seconds =
        std::round(std::chrono::duration<double>(m_last - m_firstCounted).count() * 10) / 10;
    AppLog().LogLine(m_level, m_name +
                                  Printf(": %ld time%s in ", m_counted, m_counted == 1 ? "" : "s") +
                                  Printf(seconds < 10 ? "%.1f s" : "%.0f s", seconds));
    m_counted = 0;
}

}  // namespace sendra
