#pragma once
// A cradle link on the in-memory line with the cradle emulator at the far end, on a virtual
// clock, with a recording window and the application log in a temporary directory.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/cradle/CradleLink.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/xfer/XferMessages.h"
#include "sendra/xfer/XferProgress.h"
#include "sim/emuline/MemoryLineCradle.h"
#include "worker/RecordingSink.h"
#include "worker/TestLog.h"

namespace sendra::test {

inline emu::CradleConfig legacyCradle(int rate, bool fixedSwitch = false) {
    emu::CradleConfig c;
    c.kind = emu::CradleKind::Legacy;
    c.rate = rate;
    c.fixedSwitch = fixedSwitch;
    return c;
}

inline emu::CradleConfig cradleOfKind(emu::CradleKind kind, int rate = 9600) {
    emu::CradleConfig c;
    c.kind = kind;
    c.rate = rate;
    return c;
}

// A recording window that also lets a test act the moment a message is posted (on the
// posting thread).
class WatchedSink : public RecordingSink {
public:
    using IMessageSink::post;
    void post(WindowMessage message) override {
        std::function<void(const WindowMessage&)> watcher;
        {
            std::lock_guard lock(m_watchMutex);
            watcher = m_watcher;
        }
        RecordingSink::post(message);
        if (watcher) watcher(message);
    }
    void watch(std::function<void(const WindowMessage&)> watcher) {
        std::lock_guard lock(m_watchMutex);
        m_watcher = std::move(watcher);
    }

private:
    std::mutex m_watchMutex;
    std::function<void(const WindowMessage&)> m_watcher;
};

struct CradleBench {
    // The line runs on the bench's virtual clock unless a test passes another one.
    explicit CradleBench(emu::CradleConfig config, platform::Clock* lineClock = nullptr)
        : line(lineClock ? *lineClock : clock), cradle(line, std::move(config)) {
        link.SetDeviceProvider(&line.provider());
    }

    // Everything the port wrote so far.
    std::vector<std::uint8_t> pcData() {
        const std::vector<std::uint8_t> more = line.read();
        m_sent.insert(m_sent.end(), more.begin(), more.end());
        return m_sent;
    }
    // The cradle's events of one type so far.
    std::vector<emu::CradleEvent> events(emu::CradleEvent::Type type) {
        for (emu::CradleEvent& e : cradle.takeEvents()) m_events.push_back(std::move(e));
        std::vector<emu::CradleEvent> out;
        std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(out),
                     [type](const emu::CradleEvent& e) { return e.type == type; });
        return out;
    }

    std::vector<WindowMessage> messages(unsigned message) const {
        std::vector<WindowMessage> out;
        for (const WindowMessage& m : sink.messages())
            if (m.message == message) out.push_back(m);
        return out;
    }
    std::vector<std::intptr_t> progressValues(XferProgressCode code) const {
        std::vector<std::intptr_t> values;
        for (const WindowMessage& m : messages(WM_XFER_PROGRESS))
            if (m.wParam == code) values.push_back(m.lParam);
        return values;
    }
    // Status text ids posted so far, in order.
    std::vector<std::intptr_t> statusIds() const { return progressValues(kProgressStatus); }
    std::vector<std::string> progressTexts() const {
        std::vector<std::string> out;
        for (const WindowMessage& m : messages(WM_XFER_PROGRESS))
            if (m.wParam == kProgressText) out.push_back(m.text);
        return out;
    }
    // Whether a line of the log (levels 3 to 6 share one file) ends with text.
    bool logged(std::string_view text) const {
        const auto lines = log.lines(3);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.ends_with(text); });
    }
    // Waits (in real time, for the line-event thread) until done() holds; false after 2 s.
    template <typename Pred>
    static bool eventually(Pred done) {
        for (int i = 0; i < 400 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
    // Waits until the line-event thread of the first open watches the lines: changes before
    // that are not reported (the open's mask write, then the thread's, which arms it).
    bool lineEventsArmed() const {
        return eventually([&] {
            return line.eventMaskWrites() >= 2 && line.eventMask() == (kPortLinkEvents | EV_ERR);
        });
    }

    ScopedAppLog log;
    platform::VirtualClock clock;
    MemoryLine line;
    emu::MemoryLineCradle cradle;
    WatchedSink sink;
    CXferProgress progress{&sink};
    CCradleLink link{&sink, &progress};

private:
    std::vector<std::uint8_t> m_sent;
    std::vector<emu::CradleEvent> m_events;
};

}  // namespace sendra::test
