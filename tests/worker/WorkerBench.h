#pragma once
// The transfer worker on the in-memory line with the cradle emulator at the far end, on a
// virtual clock, with a recording window and the application log in a temporary directory.
// The worker is started; the bench shuts it down as the window does at program exit.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "RecordingSink.h"
#include "TestLog.h"
#include "cradle/CradleBench.h"
#include "platform/Clock.h"
#include "sendra/DragDrop.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/worker/XferThread.h"
#include "sendra/xfer/XferMessages.h"
#include "sim/emuline/MemoryLineCradle.h"

namespace sendra::test {

struct WorkerBench {
    explicit WorkerBench(emu::CradleConfig config = cradleOfKind(emu::CradleKind::Legacy, 115200))
        : line(clock), cradle(line, std::move(config)) {
        worker.Engine().SetDeviceProvider(&line.provider());
        worker.Start();
    }
    ~WorkerBench() { worker.ShutDownWorker(); }

    std::vector<WindowMessage> messages(unsigned message) const {
        std::vector<WindowMessage> out;
        for (const WindowMessage& m : sink.messages())
            if (m.message == message) out.push_back(m);
        return out;
    }
    // (message, wParam, lParam) of every WM_XFER_BUSY and WM_XFER_IDLE, in order.
    struct Frame {
        unsigned message;
        std::uintptr_t command;
        std::intptr_t result;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames() const {
        std::vector<Frame> out;
        for (const WindowMessage& m : sink.messages())
            if (m.message == WM_XFER_BUSY || m.message == WM_XFER_IDLE)
                out.push_back({m.message, m.wParam, m.lParam});
        return out;
    }
    // Waits (real time) until the worker has reported `count` idle messages after `command`;
    // the result of the last, or nothing after 5 s.
    std::optional<std::intptr_t> idleAfter(std::uint32_t command, std::size_t count = 1) const {
        for (int i = 0; i < 1000; ++i) {
            std::vector<std::intptr_t> results;
            for (const WindowMessage& m : messages(WM_XFER_IDLE))
                if (m.wParam == command) results.push_back(m.lParam);
            if (results.size() >= count) return results[count - 1];
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    // Waits (real time) until done() holds; false after 5 s.
    template <typename Pred>
    static bool eventually(Pred done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    }
    // Whether a line of the log (levels 3 to 6 share file 3) ends with text.
    bool logged(int file, std::string_view text) const {
        const auto lines = log.lines(file);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.ends_with(text); });
    }

    ScopedAppLog log;
    platform::VirtualClock clock;
    MemoryLine line;
    emu::MemoryLineCradle cradle;
    RecordingSink sink;
    CDragDrop queue;
    CDragDrop received;
    CXferThread worker{&sink, queue, received};
};

}  // namespace sendra::test
