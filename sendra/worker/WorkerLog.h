#pragma once
// Where the worker's own log lines go. The application connects this to its log at
// start-up; until it does, the lines are dropped, as with a log that is switched off.

#include <functional>
#include <string_view>

namespace sendra::worker {

inline constexpr std::string_view kXferThreadNotStopped =
    "Xfer thread could not be stopped regularly";

// serious: the line is a serious error rather than a normal line.
using LogWriter = std::function<void(bool serious, int level, std::string_view text)>;

// Replaces the writer; an empty one drops every line. Not for use while threads log.
void SetLogWriter(LogWriter writer);

void LogLine(int level, std::string_view text);
void LogSerious(int level, std::string_view text);

}  // namespace sendra::worker
