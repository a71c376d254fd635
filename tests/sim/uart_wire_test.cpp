#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/emu/UartWire.h"
#include "sim/TimedBytes.h"

using namespace std::chrono_literals;
using emu::Duration;
using emu::TimedByte;
using emu::UartWire;
using simtest::values;

namespace {

std::vector<std::uint8_t> sendAndReceive(int senderRate, int receiverRate,
                                         const std::vector<std::uint8_t>& bytes) {
    UartWire wire;
    for (std::uint8_t b : bytes) wire.send(Duration(0), b, senderRate);
    std::vector<TimedByte> got;
    wire.receive(1s, receiverRate, got);
    return values(got);
}

}  // namespace

TEST(UartWire, EveryByteValuePassesWhenRatesMatch) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    for (int rate : {1200, 9600, 19200, 57600, 115200}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(sendAndReceive(rate, rate, all), all);
    }
}

TEST(UartWire, ReceiverAtAnotherRateGetsGarbage) {
    const std::vector<std::uint8_t> reply{'V', '2', '.', '1', '0'};
    const std::pair<int, int> cases[] = {
        {19200, 9600}, {9600, 19200}, {115200, 9600}, {9600, 115200}, {38400, 57600}};
    for (auto [sender, receiver] : cases) {
        SCOPED_TRACE(std::to_string(sender) + " -> " + std::to_string(receiver));
        EXPECT_NE(sendAndReceive(sender, receiver, reply), reply);
        // The waveform decides, not chance: the same bytes garble the same way again.
        EXPECT_EQ(sendAndReceive(sender, receiver, reply), sendAndReceive(sender, receiver, reply));
    }
}

TEST(UartWire, SlowReceiverWaitsForTheClockPastTheLastFrame) {
    // A receiver at 4800 samples a 9600 frame beyond its end; until the clock has passed its
    // last sample it cannot know that the line stays idle.
    UartWire wire;
    wire.send(Duration(0), 0x55, 9600);
    std::vector<TimedByte> got;
    wire.receive(Duration(0), 4800, got);
    EXPECT_TRUE(got.empty());
    auto due = wire.nextDecodeTime(4800);
    ASSERT_TRUE(due.has_value());
    EXPECT_GT(*due, emu::frameTime(9600));
    wire.receive(*due, 4800, got);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_FALSE(wire.nextDecodeTime(4800).has_value());
}

TEST(UartWire, BytesHandedOverTogetherAreSerialised) {
    UartWire wire;
    wire.send(Duration(0), 'a', 9600);
    wire.send(Duration(0), 'b', 9600);
    std::vector<TimedByte> got;
    wire.receive(Duration(0), 9600, got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].time - got[0].time, emu::frameTime(9600));
}

TEST(UartWire, NobodyListeningLosesEverything) {
    UartWire wire;
    wire.send(Duration(0), 'a', 9600);
    std::vector<TimedByte> got;
    wire.receive(1ms, 0, got);
    EXPECT_TRUE(got.empty());
    wire.receive(2ms, 9600, got);
    EXPECT_TRUE(got.empty());
}

TEST(UartWire, BurstsFasterThanTheRateDoNotGarbleTheNextOnes) {
    // An unpaced line hands whole bursts over at once; the wire serialises each burst, but
    // the next burst, handed over earlier than the last one would have ended, still arrives
    // intact.
    UartWire wire;
    std::vector<TimedByte> got;
    for (int burst = 0; burst < 3; ++burst) {
        const Duration t = std::chrono::microseconds(100 * burst);
        for (std::uint8_t b : {0x55, 0xAA, 0x0F, 0xF0}) wire.send(t, b, 115200);
        wire.receive(t, 115200, got);
    }
    EXPECT_EQ(values(got), (std::vector<std::uint8_t>{0x55, 0xAA, 0x0F, 0xF0, 0x55, 0xAA, 0x0F,
                                                      0xF0, 0x55, 0xAA, 0x0F, 0xF0}));
}
