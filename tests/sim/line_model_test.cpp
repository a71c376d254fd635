#include <gtest/gtest.h>

#include <vector>

#include "sim/TimedBytes.h"
#include "sim/emu/LineModel.h"

using namespace std::chrono_literals;
using emu::Duration;
using emu::LineDir;
using emu::LineFaults;
using emu::LineModel;
using emu::ScheduledFault;
using simtest::values;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return v;
}

struct FaultRun {
    std::vector<std::uint8_t> toCradle, toPc;
    std::vector<std::string> notes;
};

FaultRun faultRun(std::uint64_t seed) {
    LineModel line(seed);
    LineFaults f;
    f.bitErrorRate = 1e-3;
    f.dropRate = 1e-3;
    f.garbageRate = 1e-3;
    line.setFaults(f);
    const auto data = pattern(20000);
    FaultRun run;
    for (std::size_t i = 0; i < data.size(); i += 1000) {
        const Duration t = std::chrono::milliseconds(i / 100);
        std::span chunk(data.data() + i, 1000);
        line.push(LineDir::ToCradle, t, chunk);
        line.push(LineDir::ToPc, t, chunk);
    }
    run.toCradle = values(line.take(LineDir::ToCradle, 10s));
    run.toPc = values(line.take(LineDir::ToPc, 10s));
    for (auto& n : line.takeNotes()) run.notes.push_back(n.text);
    return run;
}

}  // namespace

TEST(LineModel, SeededFaultRunRepeats) {
    const FaultRun a = faultRun(42), b = faultRun(42), c = faultRun(43);
    EXPECT_EQ(a.toCradle, b.toCradle);
    EXPECT_EQ(a.toPc, b.toPc);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_FALSE(a.notes.empty());
    EXPECT_NE(a.toCradle, pattern(20000));
    // Another seed, other faults; and the two directions do not share their faults.
    EXPECT_NE(a.toCradle, c.toCradle);
    EXPECT_NE(a.toCradle, a.toPc);
}

TEST(LineModel, DropRateLosesAboutThatShare) {
    LineModel line(7);
    LineFaults f;
    f.dropRate = 0.1;
    line.setFaults(f);
    line.push(LineDir::ToCradle, Duration(0), pattern(10000));
    const auto got = line.take(LineDir::ToCradle, 1s);
    EXPECT_GT(got.size(), 8800u);
    EXPECT_LT(got.size(), 9200u);
}

TEST(LineModel, PacingTakesTheLineTimeAtThePcRate) {
    LineModel line;
    line.setPacing(true);
    line.setRate(115200);
    line.setLatency(2ms);
    line.push(LineDir::ToPc, Duration(0), pattern(100000));
    EXPECT_TRUE(line.take(LineDir::ToPc, 1ms).empty());
    const auto got = line.take(LineDir::ToPc, 60s);
    ASSERT_EQ(got.size(), 100000u);
    EXPECT_EQ(got.front().time, 2ms + emu::frameTime(115200));
    // 100 kB at 115200 baud, 10 bits a byte: 8.68 s of line time.
    EXPECT_EQ(got.back().time, 2ms + emu::frameTime(115200) * 100000);
}

TEST(LineModel, UnpacedBytesArriveAfterTheLatencyOnly) {
    LineModel line;
    line.setLatency(5ms);
    line.push(LineDir::ToCradle, 1s, pattern(3000));
    EXPECT_TRUE(line.take(LineDir::ToCradle, 1s + 4ms).empty());
    EXPECT_EQ(line.nextEvent(1s), 1s + 5ms);
    EXPECT_EQ(line.take(LineDir::ToCradle, 1s + 5ms).size(), 3000u);
}

TEST(LineModel, ScheduledSilenceAndLineDropsFireAfterPcBytes) {
    LineModel line;
    line.schedule({ScheduledFault::Kind::Silence, 100, 50ms});
    line.schedule({ScheduledFault::Kind::CtsDrop, 100, 20ms});
    line.push(LineDir::ToCradle, Duration(0), pattern(100));
    EXPECT_FALSE(line.ctsForcedOff(Duration(0)));
    line.push(LineDir::ToCradle, 10ms, pattern(10));  // the 101st byte triggers both
    line.push(LineDir::ToPc, 30ms, pattern(5));
    line.push(LineDir::ToPc, 70ms, pattern(5));
    EXPECT_TRUE(line.ctsForcedOff(25ms));
    EXPECT_FALSE(line.ctsForcedOff(30ms));
    EXPECT_EQ(line.take(LineDir::ToCradle, 1s).size(), 100u);
    EXPECT_EQ(line.take(LineDir::ToPc, 1s).size(), 5u);
    bool silenceNoted = false;
    for (auto& n : line.takeNotes())
        silenceNoted |= n.text.find("silence of 50 ms after 100 PC bytes") != std::string::npos;
    EXPECT_TRUE(silenceNoted);
}

TEST(LineModel, ScheduledSilenceBeginsInsideABlockOnAPacedLine) {
    // A 1029-byte block written at once: the silence after its 500th byte takes the bytes
    // from the 501st on, not the whole block, and an answer on its way back with them.
    const Duration frame = emu::frameTime(115200);
    const struct {
        Duration delay;
        std::size_t through;  // bytes of the block that arrive
    } cases[] = {{Duration::zero(), 500}, {frame * 100, 600}};
    for (const auto& c : cases) {
        LineModel line;
        line.setPacing(true);
        line.setRate(115200);
        line.setLatency(2ms);
        line.schedule({ScheduledFault::Kind::Silence, 500, 3s, c.delay});
        line.push(LineDir::ToCradle, Duration(0), pattern(1029));
        line.push(LineDir::ToPc, 2ms + frame * 700, pattern(1));
        EXPECT_EQ(line.take(LineDir::ToCradle, 1s).size(), c.through);
        EXPECT_TRUE(line.take(LineDir::ToPc, 1s).empty());
        line.push(LineDir::ToCradle, 4s, pattern(10));  // the line is back
        EXPECT_EQ(line.take(LineDir::ToCradle, 5s).size(), 10u);
    }
}

TEST(LineModel, BurstIsGatheredButItsLastByteIsDueOnTime) {
    const Duration frame = emu::frameTime(115200);
    LineModel line;
    line.setPacing(true);
    line.setRate(115200);
    line.setLatency(2ms);
    // A block, then, after a pause shorter than the span, a burst of three bytes.
    line.push(LineDir::ToCradle, Duration(0), pattern(1029));
    const Duration blockEnd = 2ms + frame * 1029;
    line.push(LineDir::ToCradle, blockEnd - 1500us, pattern(3));
    const Duration burstEnd = blockEnd + 500us + frame * 3;

    // Without a span every byte is its own event.
    EXPECT_EQ(line.nextEvent(Duration(0)), 2ms + frame);
    // With one, the bytes of the first millisecond are gathered, never beyond it.
    const Duration gathered = *line.nextEvent(Duration(0), 1ms);
    EXPECT_LE(gathered, 2ms + frame + 1ms);
    EXPECT_GT(gathered, 2ms + frame + 1ms - frame);

    // Close to the end of the block, the wait ends with its last byte, not after the pause.
    EXPECT_EQ(line.take(LineDir::ToCradle, blockEnd - frame * 3).size(), 1026u);
    EXPECT_EQ(line.nextEvent(blockEnd - frame * 3, 1ms), blockEnd);
    EXPECT_EQ(line.take(LineDir::ToCradle, blockEnd).size(), 3u);
    EXPECT_EQ(line.nextEvent(blockEnd, 1ms), burstEnd);

    // Unpaced, bytes pushed apart are apart on the line too.
    LineModel unpaced;
    unpaced.setLatency(2ms);
    unpaced.push(LineDir::ToPc, Duration(0), pattern(10));
    unpaced.push(LineDir::ToPc, 100us, pattern(10));
    EXPECT_EQ(unpaced.nextEvent(Duration(0), 1ms), 2ms);
}
