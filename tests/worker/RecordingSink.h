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

class RecordingSink : public IMessageSink {
public:
    using IMessageSink::post;

    void post(WindowMessage message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }

    std::vector<WindowMessage> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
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
            std::lock_guard lock(m_mutex);
            m_lines.push_back({serious, level, std::string(text)});
        });
    }
    ~RecordingLog() { worker::SetLogWriter({}); }
    RecordingLog(const RecordingLog&) = delete;
    RecordingLog& operator=(const RecordingLog&) = delete;

    std::vector<LogRecord> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_lines;
};

}  // namespace sendra::test
