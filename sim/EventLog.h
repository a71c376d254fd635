#pragma once
// The simulator's event log: one line per event, written and flushed at once so that a test
// can read the file while the simulator runs.
//
//   <seconds since start, 3 decimals> <source>: <text>
//
// Sources: "sim" (start, stop, PC side), "pc" (rate and line changes of the PC), "cradle"
// (commands it understood, rate changes, CTS/DSR), "line" (injected faults), "terminal"
// (lrzsz sessions, stored and sent files), "control" (control lines).
//
// Thread safety: none.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace sim {

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Starts a new log file (an existing one is replaced). False with errno-style reason in
    // `error` when the file cannot be created.
    bool open(const std::string& path, std::string& error);
    // Lines also go to this stream (standard error for --verbose); nullptr: no copy.
    void setEcho(std::FILE* stream) { m_echo = stream; }

    void write(platform::Duration sinceStart, std::string_view source, std::string_view text);

    static std::string formatLine(platform::Duration sinceStart, std::string_view source,
                                  std::string_view text);

private:
    std::FILE* m_file = nullptr;
    std::FILE* m_echo = nullptr;
};

}  // namespace sim
