// A flood of one event (a peer toggling DSR) on the virtual clock: the first occurrence keeps
// its own line, the rest are summed up with a count and their span.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sendra/log/CLogSystem.h"
#include "sendra/log/RepeatedLogEvent.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using sendra::RepeatedLogEvent;

namespace {

// The texts of the level-1 lines, without level and time.
std::vector<std::string> levelOneTexts(const std::filesystem::path& file) {
    std::istringstream in(testsupport::readFile(file));
    std::vector<std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("[1] ", 0) == 0 && line.size() > 15) texts.push_back(line.substr(15));
    }
    return texts;
}

struct Step {
    platform::Duration at;  // when, from the start
    int count = 1;          // occurrences, one every `every`
    platform::Duration every{0};
};

}  // namespace

TEST(RepeatedLogEvent, AFloodIsSummedUpAfterItsFirstLine) {
    const std::string name = "Dockwell docked/undocked";
    const struct {
        const char* what;
        std::vector<Step> steps;
        platform::Duration flushAt;  // when the owner's timer asks (0: never)
        std::vector<std::string> lines;
    } cases[] = {
        {"events far apart each keep their line",
         {{0s}, {2s}, {4s}},
         0s,
         {"Dockwell docked", "Dockwell undocked", "Dockwell docked"}},
        {"a bounce: the first line, then the sum once quiet",
         {{0s}, {100ms}, {300ms}},
         1300ms,
         {"Dockwell docked", name + ": 2 times in 0.2 s"}},
        {"a single repeat", {{0s}, {500ms}}, 2s, {"Dockwell docked", name + ": 1 time in 0.0 s"}},
        // 2001 changes, 5 ms apart, for 10 s: one line, then a sum every 10 s.
        {"a peer toggling for 10 s",
         {{0s, 2001, 5ms}},
         12s,
         {"Dockwell docked", name + ": 2000 times in 10 s"}},
        {"a peer toggling for 25 s",
         {{0s, 5001, 5ms}},
         30s,
         {"Dockwell docked", name + ": 2000 times in 10 s", name + ": 2000 times in 10 s",
          name + ": 1000 times in 5.0 s"}},
        {"a quiet time, then the event again: the sum before its line",
         {{0s}, {10ms}, {20ms}, {5s}},
         0s,
         {"Dockwell docked", name + ": 2 times in 0.0 s", "Dockwell undocked"}},
        {"a timer too early writes nothing yet; the end writes the rest",
         {{0s}, {10ms}},
         500ms,
         {"Dockwell docked", name + ": 1 time in 0.0 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        sendra::CLogSystem log;
        sendra::LogParams params;
        params.maxLevel = 6;
        params.logDir = dir.path().string();
        params.appName = "sendra";
        ASSERT_TRUE(log.Open(params, true));
        sendra::SetAppLog(&log);
        platform::VirtualClock clock;
        {
            RepeatedLogEvent event(name, clock);
            bool docked = true;
            for (const Step& step : c.steps) {
                clock.advanceTo(step.at);
                for (int i = 0; i < step.count; ++i) {
                    if (i > 0) clock.advance(step.every);
                    event.Occurred(1, docked ? "Dockwell docked" : "Dockwell undocked");
                    docked = !docked;
                }
            }
            if (c.flushAt > 0s) {
                clock.advanceTo(c.flushAt);
                const auto due = event.Flush();
                if (due) {
                    EXPECT_LE(*due, RepeatedLogEvent::kQuiet);
                }
            }
        }
        sendra::SetAppLog(nullptr);
        log.Close();
        EXPECT_EQ(levelOneTexts(dir / "sendra_1.log"), c.lines);
    }
}
