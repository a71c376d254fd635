#pragma once
// The main form's procedures against the simulator's Legacy Dockwell on the in-memory line,
// on a virtual clock, with a view that records what the procedures do to the forms.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "docktune/core/CommControl.h"
#include "docktune/core/Configurator.h"
#include "docktune/core/FormView.h"
#include "platform/Clock.h"
#include "sendra/serial/MemoryLine.h"
#include "sim/emuline/MemoryLineCradle.h"

namespace docktune::test {

inline emu::CradleConfig legacyAt(int rate, std::string version = "V2.10") {
    emu::CradleConfig c;
    c.kind = emu::CradleKind::Legacy;
    c.rate = rate;
    c.versionText = std::move(version);
    return c;
}

inline emu::CradleConfig noCradle() {
    emu::CradleConfig c;
    c.kind = emu::CradleKind::None;
    return c;
}

// Each call as one line: "log:<text>", "clear", "port:<index>", "device:<name>",
// "rate:<index>", "show:wait",
// "show:main", "unload:wait".
class RecordingView : public IFormView {
public:
    void LogClear() override { record("clear"); }
    void LogAdd(const std::string& line) override { record("log:" + line); }
    void SelectPortOption(int index) override { record("port:" + std::to_string(index)); }
    void ShowPortDevice(const std::string& device) override { record("device:" + device); }
    void SelectRateIndex(int index) override { record("rate:" + std::to_string(index)); }
    void ShowPleaseWait() override { record("show:wait"); }
    void ShowMain() override { record("show:main"); }
    void UnloadPleaseWait() override { record("unload:wait"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The log list as it stands (clears included).
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const std::string& c : calls()) {
            if (c == "clear") out.clear();
            if (c.starts_with("log:")) out.push_back(c.substr(4));
        }
        return out;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

struct SentByte {
    platform::Duration time;
    std::uint8_t value;
    sendra::DWORD baud;
};

struct DockwellBench {
    // The line runs on the bench's virtual clock unless a test passes another one.
    explicit DockwellBench(emu::CradleConfig config, platform::Clock* lineClock = nullptr)
        : line(lineClock ? *lineClock : clock) {
        comm.SetDeviceProvider(&line.provider());
        replaceCradle(std::move(config));
    }

    // Another cradle at the end of the cable.
    void replaceCradle(emu::CradleConfig config) {
        cradle.reset();
        cradle = std::make_unique<emu::MemoryLineCradle>(line, std::move(config));
        cradle->setObserver([this](const sendra::NearEvent& e) {
            std::lock_guard lock(mutex);
            if (e.kind == sendra::NearEvent::Kind::Rate) rates.push_back(e.baud);
            if (e.kind == sendra::NearEvent::Kind::Data)
                for (std::uint8_t b : e.bytes) sent.push_back({line.clock().now(), b, line.baud()});
        });
    }

    // Runs a procedure as the forms' worker does.
    bool run(const std::function<void()>& procedure) { return proc.Run(procedure); }

    std::vector<emu::CradleEvent> events(emu::CradleEvent::Type type) {
        for (emu::CradleEvent& e : cradle->takeEvents()) m_events.push_back(std::move(e));
        std::vector<emu::CradleEvent> out;
        for (const emu::CradleEvent& e : m_events)
            if (e.type == type) out.push_back(e);
        return out;
    }

    platform::VirtualClock clock;
    // What the cradle's observer records; it outlives everything that may touch the line.
    std::mutex mutex;
    std::vector<sendra::DWORD> rates;  // every rate the port was set to
    std::vector<SentByte> sent;

    sendra::MemoryLine line;
    std::unique_ptr<emu::MemoryLineCradle> cradle;
    CommControl comm;
    RecordingView view;
    Configurator proc{comm, view};

private:
    std::vector<emu::CradleEvent> m_events;
};

}  // namespace docktune::test
