#pragma once
// The engine on the in-memory line, set up for a fixed-rate cradle (no cradle dialogue), with
// a recording window, the worker's progress object, the application log (every level, one
// file, so lines keep their order) and a transfer directory of its own. The line runs on a
// virtual clock unless a test passes another clock.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "sendra/DragDrop.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/xfer/XferMessages.h"
#include "sendra/xfer/XferProgress.h"
#include "support/TempDir.h"

namespace enginetest {

// The application log in a temporary directory, every line in one file.
class OneFileLog {
public:
    explicit OneFileLog(int maxLevel = 6) {
        sendra::LogParams params;
        params.maxLevel = maxLevel;
        params.fileCount = 1;
        params.headerTitle = "Sendra";
        params.appName = "sendra";
        params.logDir = m_dir.path().string();
        params.osText = "test";
        m_log.Open(params, true);
        sendra::SetAppLog(&m_log);
    }
    ~OneFileLog() { sendra::SetAppLog(nullptr); }
    OneFileLog(const OneFileLog&) = delete;
    OneFileLog& operator=(const OneFileLog&) = delete;

    // The text of every line after the header, without level and time stamp.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& line : rawLines()) out.push_back(textOf(line));
        return out;
    }
    // Every line after the header as it stands in the file.
    std::vector<std::string> rawLines() const {
        std::istringstream in(testsupport::readFile(m_log.FilePath(0)));
        std::vector<std::string> out;
        std::string line;
        for (int n = 0; std::getline(in, line); ++n)
            if (n >= 3) out.push_back(line);
        return out;
    }
    bool has(std::string_view text) const {
        const auto all = lines();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    bool hasPrefix(std::string_view prefix) const { return count(prefix) > 0; }
    int count(std::string_view prefix) const {
        const auto all = lines();
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }
    // "[n] " then, above level 0, "%10.3f " and an indent.
    static std::string textOf(const std::string& line) {
        if (line.size() < 4 || line[0] != '[') return line;
        const char level = line[1];
        std::string rest = line.substr(4);
        if (level == '0') return rest;
        const std::size_t stamp = rest.find(' ', rest.find_first_not_of(' '));
        rest = stamp == std::string::npos ? std::string() : rest.substr(stamp + 1);
        const int indent = level >= '4' ? 2 * (level - '3') : 0;
        return rest.substr(std::min<std::size_t>(static_cast<std::size_t>(indent), rest.size()));
    }

private:
    testsupport::TempDir m_dir;
    sendra::CLogSystem m_log;
};

// The window: records every message and lets a test answer some of them at once.
class BenchWindow : public sendra::IMessageSink {
public:
    using sendra::IMessageSink::post;
    void post(sendra::WindowMessage message) override {
        std::function<void(const sendra::WindowMessage&)> answer;
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
            answer = m_answer;
        }
        if (answer) answer(message);
    }
    std::vector<sendra::WindowMessage> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    void setAnswer(std::function<void(const sendra::WindowMessage&)> answer) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<sendra::WindowMessage> m_messages;
    std::function<void(const sendra::WindowMessage&)> m_answer;
};

struct EngineBench {
    explicit EngineBench(platform::Clock* lineClock = nullptr, int logLevel = 6)
        : log(logLevel), line(lineClock ? *lineClock : clock) {
        engine.SetDeviceProvider(&line.provider());
        engine.SetSendQueue(&queue);
        engine.SetReceivedList(&received);
        engine.SetupDirectory(dir.path().string());
    }
    ~EngineBench() { engine.StopLineEvents(); }

    // Opens the port for a fixed-rate cradle; true when it worked and the line-event thread
    // watches CTS and DSR (it arms itself a moment after the port opened).
    bool open() {
        return engine.SetupPort("COM1", 115200, sendra::kCradleSlim) == sendra::result::OK &&
               eventually([&] { return (line.eventMask() & sendra::EV_DSR) != 0; });
    }

    std::filesystem::path file(const std::string& name, const std::string& content) const {
        testsupport::writeFile(dir / name, content);
        return dir / name;
    }
    std::string contentOf(const std::string& name) const {
        return testsupport::readFile(dir / name);
    }

    std::vector<std::intptr_t> statusIds() const {
        std::vector<std::intptr_t> ids;
        for (const sendra::WindowMessage& m : sink.messages())
            if (m.message == sendra::WM_XFER_PROGRESS && m.wParam == sendra::kProgressStatus)
                ids.push_back(m.lParam);
        return ids;
    }
    bool showedStatus(unsigned id) const {
        const auto ids = statusIds();
        return std::find(ids.begin(), ids.end(), static_cast<std::intptr_t>(id)) != ids.end();
    }
    // lParam of every WM_XFER_PROGRESS with this code.
    std::vector<std::intptr_t> progress(sendra::XferProgressCode code) const {
        std::vector<std::intptr_t> out;
        for (const sendra::WindowMessage& m : sink.messages())
            if (m.message == sendra::WM_XFER_PROGRESS && m.wParam == code) out.push_back(m.lParam);
        return out;
    }
    std::vector<std::string> progressTexts() const {
        std::vector<std::string> out;
        for (const sendra::WindowMessage& m : sink.messages())
            if (m.message == sendra::WM_XFER_PROGRESS && m.wParam == sendra::kProgressText)
                out.push_back(m.text);
        return out;
    }
    std::vector<sendra::WindowMessage> messages(unsigned message) const {
        std::vector<sendra::WindowMessage> out;
        for (const sendra::WindowMessage& m : sink.messages())
            if (m.message == message) out.push_back(m);
        return out;
    }
    double seconds() const { return std::chrono::duration<double>(clock.now()).count(); }

    // Waits in real time (for the line-event thread) until done() holds; false after 2 s.
    template <typename Pred>
    static bool eventually(Pred done) {
        for (int i = 0; i < 400 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }

    OneFileLog log;
    testsupport::TempDir dir;
    platform::VirtualClock clock;
    sendra::MemoryLine line;
    BenchWindow sink;
    sendra::CXferProgress progressObject{&sink};
    sendra::CDragDrop queue;
    sendra::CDragDrop received;
    sendra::CXferEngine engine{&sink, &progressObject};
};

}  // namespace enginetest
