#pragma once
// An event that can come in a flood, such as a modem line that a peer toggles as fast as it
// likes: its first occurrence is logged as it stands; occurrences that follow within
// kQuiet of the one before are only counted, and one line sums them up,
// "<name>: <n> times in <s> s" (the span from the first counted occurrence to the last).
// The sum is written once the flood has been quiet for kQuiet (the owner calls Flush then,
// or the next occurrence finds it quiet), every kPeriod while it lasts, and at the end.
//
// Thread safety: one owner thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace sendra {

class RepeatedLogEvent {
public:
    static constexpr std::chrono::milliseconds kQuiet{1000};
    static constexpr std::chrono::milliseconds kPeriod{10000};

    // name: what the sum line calls the event ("Dockwell docked/undocked"). Lines go to
    // AppLog() at the level of the occurrence.
    explicit RepeatedLogEvent(std::string name,
                              const platform::Clock& clock = platform::systemClock());
    // Writes what is still counted.
    ~RepeatedLogEvent();
    RepeatedLogEvent(const RepeatedLogEvent&) = delete;
    RepeatedLogEvent& operator=(const RepeatedLogEvent&) = delete;

    // One occurrence whose own line would be text at level.
    void Occurred(int level, std::string_view text);
    // Writes the sum of a flood that has been quiet for kQuiet. Returns how long until it
    // is due when occurrences are counted but not yet written, else nothing.
    std::optional<platform::Duration> Flush();

private:
    void WriteSum();

    std::string m_name;
    const platform::Clock& m_clock;
    bool m_seen = false;
    platform::Duration m_last{};  // the latest occurrence
    int m_level = 0;
    long m_counted = 0;
    platform::Duration m_firstCounted{};
};

}  // namespace sendra
