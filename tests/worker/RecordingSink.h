#pragma once
// A window stand-in that records every posted message, and a log writer that records
// every line.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sendra/serial/MessageSink.h"
#include "sendra/worker/WorkerLog.h"

namespace sendra::test {

// Items added from any thread, read as a copy.
template <typename T>
class Recorded {
public:
    void add(T item) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    std::vector<T> all() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};

class RecordingSink : public IMessageSink {
public:
    using IMessageSink::post;

    void post(WindowMessage message) override { m_messages.add(std::move(message)); }
    std::vector<WindowMessage> messages() const { return m_messages.all(); }

private:
    Recorded<WindowMessage> m_messages;
};

struct LogRecord {
    bool serious;
    int level;
    std::string text;
    bool operator==(const LogRecord&) const = default;
};

// Installs itself as the worker's log writer for its lifetime.
class RecordingLog {
public:
    RecordingLog() {
        worker::SetLogWriter([this](bool serious, int level, std::string_view text) {
            m_lines.add({serious, level, std::string(text)});
        });
    }
    ~RecordingLog() { worker::SetLogWriter({}); }
    RecordingLog(const RecordingLog&) = delete;
    RecordingLog& operator=(const RecordingLog&) = delete;

    std::vector<LogRecord> lines() const { return m_lines.all(); }

private:
    Recorded<LogRecord> m_lines;
};

}  // namespace sendra::test
