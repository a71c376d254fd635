/*
 * Writes timestamped event lines to an optional file and an optional echo stream, flushing after
 * each line.
 */
#include "sim/EventLog.h"

#include <cerrno>
#include <cstring>

namespace sim {

EventLog::~EventLog() {
    if (m_file) std::fclose(m_file);
}

bool EventLog::open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The new file is opened first, so if that fails the previous log stays in use.
    if (m_file) std::fclose(m_file);
    m_file = f;
    return true;
}

std::string EventLog::formatLine(platform::Duration sinceStart, std::string_view source,
                                 std::string_view text) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    char stamp[32];
    // Seconds and milliseconds; for example, 12345 ms gives "12.345 ".
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    std::string line = stamp;
    line.append(source).append(": ").append(text).append("\n");
    return line;
}

void EventLog::write(platform::Duration sinceStart, std::string_view source,
                     std::string_view text) {
    // With neither a file nor an echo stream, the line is not even formatted.
    if (!m_file && !m_echo) return;
    const std::string line = formatLine(sinceStart, source, text);
    for (std::FILE* f : {m_file, m_echo}) {
        if (!f) continue;
        std::fputs(line.c_str(), f);
        std::fflush(f);
    }
}

}  // namespace sim
