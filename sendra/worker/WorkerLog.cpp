/*
 * Sends the worker's normal and serious log lines to one replaceable writer. While no writer is
 * installed, both kinds are dropped.
 */
#include "sendra/worker/WorkerLog.h"

#include <utility>

namespace sendra::worker {

namespace {
LogWriter& writer() {
    static LogWriter instance;
    return instance;
}

// LogLine and LogSerious differ only in the flag they pass here.
void write(bool serious, int level, std::string_view text) {
    if (writer()) writer()(serious, level, text);
}
}  // namespace

void SetLogWriter(LogWriter newWriter) {
    writer() = std::move(newWriter);
}

void LogLine(int level, std::string_view text) {
    write(false, level, text);
}

void LogSerious(int level, std::string_view text) {
    write(true, level, text);
}

}  // namespace sendra::worker
