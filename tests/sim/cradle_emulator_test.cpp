/*
 * Tests of the cradle emulator driven on a virtual clock: the Pc helper keeps its own Duration now
 * and calls advanceTo, so pauses cost no real time and every timing is exact. The tests cover the
 * escape dialogue and its guard times, rate commands, the fixed switch, escape bytes passing
 * through as data, modem line levels for each kind, undocking, garbling at a wrong rate and the IR
 * adapter's pulse programming. Results are read through takeForPc, takeForTerminal and takeEvents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sim/emu/CradleEmulator.h"

using namespace std::chrono_literals;
using emu::CradleConfig;
using emu::CradleEmulator;
using emu::CradleEvent;
using emu::CradleKind;
using emu::Duration;

namespace {

std::string text(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// A view over the string's bytes, valid only while s lives.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The PC end of the cable on a virtual time base: writes bytes with the pauses the cradle
// dialogues use and collects what comes back.
class Pc {
public:
    explicit Pc(CradleConfig config) : cradle(std::move(config)) {}

    // The only way time moves: now advances first, then the cradle processes everything due up to
    // now.
    void wait(Duration d) {
        now += d;
        cradle.advanceTo(now);
    }
    void send(std::string_view bytes, Duration perByte = 5ms) {
        // Each byte is fed on its own at the current time, then time advances perByte. For
        // example, the four prefix bytes at 5 ms each take 20 ms; a perByte of 0 delivers
        // everything at one instant.
        for (char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            cradle.fromPc(now, std::span(&b, 1));
            wait(perByte);
        }
    }
    void setRate(int rate) { cradle.setPcRate(now, rate); }
    std::string received() { return text(cradle.takeForPc()); }

    // The escape dialogue with a guard time of 110 ms before and after the prefix and 5 ms
    // after every byte; the reply is what came within 100 ms.
    std::string query(int rate) {
        setRate(rate);
        // Takes and discards earlier output, so only the reply to this query is returned.
        received();
        wait(110ms);
        send("\x1bZMT");
        wait(110ms);
        send("V");
        wait(100ms);
        return received();
    }
    // Sent at the PC's current rate with no wait afterwards, so a test sees the rate change as
    // soon as this returns.
    void setCradleRate(char code) {
        wait(110ms);
        send("\x1bZMT");
        wait(110ms);
        send(std::string{'B', code});
    }
    // The other dialogue: ESC at once, 100 ms before every further character, replies
    // collected for a second.
    std::string slowQuery(int rate) {
        setRate(rate);
        received();
        // Each character, from ESC through the final V, is followed by 100 ms, so the reply window
        // starts 100 ms after V and lasts a further second.
        send("\x1b", 100ms);
        send("ZMTV", 100ms);
        wait(1s);
        return received();
    }
    std::vector<CradleEvent> events(CradleEvent::Type type) {
        // takeEvents hands over events of every type, so those filtered out here are gone for
        // later calls.
        std::vector<CradleEvent> all = cradle.takeEvents(), out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [type](const CradleEvent& e) { return e.type == type; });
        return out;
    }

    CradleEmulator cradle;
    Duration now{};
};

CradleConfig legacy(int rate, bool fixedSwitch = false) {
    CradleConfig c;
    c.kind = CradleKind::Legacy;
    c.rate = rate;
    c.fixedSwitch = fixedSwitch;
    return c;
}

CradleConfig fixedRate(int rate) {
    CradleConfig c;
    c.kind = CradleKind::FixedRate;
    c.rate = rate;
    return c;
}

// The rates a search would try, in order; each is queried in turn below.
const int kSearchRates[] = {9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200};

}  // namespace

TEST(LegacyDockwell, AnswersTheVersionQueryOnlyAtItsOwnRate) {
    Pc pc(legacy(19200));
    // Only the cradle's own 19200 gets the version reply; at every other rate the reply must not
    // even contain "V2". The slow dialogue is checked the same way.
    for (int rate : kSearchRates) {
        SCOPED_TRACE(rate);
        const std::string reply = pc.query(rate);
        if (rate == 19200)
            EXPECT_EQ(reply, "V2.10");
        else
            EXPECT_EQ(reply.find("V2"), std::string::npos) << reply;
    }
    EXPECT_EQ(pc.slowQuery(19200), "V2.10");
    EXPECT_EQ(pc.slowQuery(38400).find("V2"), std::string::npos);
}

TEST(LegacyDockwell, RateCommandMovesItAtOnce) {
    Pc pc(legacy(19200));
    pc.setRate(19200);
    pc.setCradleRate('9');
    // B9 gives exactly one rate-command event carrying 115200. After it, a query at the old 19200
    // gets no reply.
    auto changes = pc.events(CradleEvent::Type::RateCommand);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].value, 115200);
    EXPECT_EQ(changes[0].text, "B9");
    EXPECT_EQ(pc.cradle.cradleRate(), 115200);
    EXPECT_EQ(pc.query(19200).find("V2"), std::string::npos);
    EXPECT_EQ(pc.query(115200), "V2.10");

    // Every code the cradle knows, from either dialogue's table.
    const std::pair<char, int> codes[] = {{'2', 1200},  {'3', 2400},  {'4', 4800},  {'5', 9600},
                                          {'6', 19200}, {'7', 38400}, {'8', 57600}, {'9', 115200}};
    // The PC rate is set to match after each command, so the next command is sent at the rate the
    // cradle now listens on.
    for (auto [code, rate] : codes) {
        pc.setCradleRate(code);
        pc.setRate(rate);
        EXPECT_EQ(pc.cradle.cradleRate(), rate) << code;
    }
    // "0" (no code for the rate) is not a rate: the cradle stays where it is.
    pc.setCradleRate('0');
    EXPECT_EQ(pc.cradle.cradleRate(), 115200);
    // The rejected code is reported once as a bad command.
    EXPECT_EQ(pc.events(CradleEvent::Type::BadCommand).size(), 1u);
}

TEST(LegacyDockwell, FixedSwitchListensAt9600AndIgnoresRateCommands) {
    // With the fixed switch the configured 19200 is not used: it answers only at 9600, and the B9
    // command is reported as ignored with 9600 still in force.
    Pc pc(legacy(19200, /*fixedSwitch=*/true));
    EXPECT_EQ(pc.query(19200).find("V2"), std::string::npos);
    EXPECT_EQ(pc.query(9600), "V2.10");
    pc.setCradleRate('9');
    auto ignored = pc.events(CradleEvent::Type::RateIgnored);
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0].value, 9600);
    EXPECT_EQ(pc.query(115200).find("V2"), std::string::npos);
    EXPECT_EQ(pc.query(9600), "V2.10");
}

TEST(LegacyDockwell, EscapeSequencesInsideDataReachTheTerminal) {
    Pc pc(legacy(9600));
    pc.setRate(9600);
    pc.wait(1s);
    // No silence before ESC: data, not a command.
    pc.send("ab\x1bZMTV", 1ms);
    // A prefix that breaks off, and one that stalls for longer than the cradle waits.
    pc.wait(200ms);
    pc.send("\x1bZMX", 5ms);
    pc.wait(200ms);
    pc.send("\x1bZ", 5ms);
    pc.wait(600ms);
    pc.send("M", 5ms);
    pc.wait(10ms);
    // Every byte of all three sequences reaches the terminal, including the M sent 600 ms after
    // the stall.
    EXPECT_EQ(text(pc.cradle.takeForTerminal()), "ab\x1bZMTV\x1bZMX\x1bZM");
    EXPECT_EQ(pc.received(), "");
    EXPECT_TRUE(pc.events(CradleEvent::Type::VersionQuery).empty());
}

TEST(LegacyDockwell, TerminalBytesWaitUntilTheReplyIsOut) {
    Pc pc(legacy(9600));
    pc.setRate(9600);
    pc.wait(110ms);
    pc.send("\x1bZM");
    const std::uint8_t c = 'C';
    // A terminal byte arrives in the middle of the prefix. It is held back until the version reply
    // is out, so the PC gets the reply followed by C, and nothing goes to the terminal.
    pc.cradle.fromTerminal(pc.now, std::span(&c, 1));
    pc.send("T");
    pc.wait(110ms);
    pc.send("V");
    pc.wait(100ms);
    EXPECT_EQ(pc.received(), "V2.10C");
    EXPECT_EQ(pc.cradle.takeForTerminal().size(), 0u);
}

TEST(CradleLines, CtsAndDsrPerKind) {
    struct Case {
        const char* name;
        CradleKind kind;
        bool docked, broken, cts, dsr;
    };
    // Expected CTS and DSR for each kind, dock state and cable state. The None kind shows both
    // lines low even when marked docked.
    const Case cases[] = {
        {"legacy docked", CradleKind::Legacy, true, false, true, true},
        {"legacy empty", CradleKind::Legacy, false, false, true, false},
        {"legacy broken cable", CradleKind::Legacy, true, true, false, true},
        {"slim docked", CradleKind::FixedRate, true, false, true, true},
        {"slim empty", CradleKind::FixedRate, false, false, false, false},
        {"ir adapter", CradleKind::IrAdapter, true, false, true, true},
        {"nothing", CradleKind::None, true, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CradleConfig config;
        config.kind = k.kind;
        config.docked = k.docked;
        config.brokenCable = k.broken;
        CradleEmulator cradle(config);
        EXPECT_EQ(cradle.cts(), k.cts);
        EXPECT_EQ(cradle.dsr(), k.dsr);
    }
}

// A broken cable drops CTS but still carries the escape dialogue and its reply.
TEST(CradleLines, BrokenCableStillCarriesTheDialogue) {
    CradleConfig config = legacy(9600);
    config.brokenCable = true;
    Pc pc(config);
    EXPECT_EQ(pc.query(9600), "V2.10");
    EXPECT_FALSE(pc.cradle.cts());
}

TEST(CradleLines, UndockingCutsTheTerminalOff) {
    Pc pc(fixedRate(115200));
    pc.setRate(115200);
    // With perByte 0 all bytes go at one instant. Docked, the data passes both ways within 1 ms.
    pc.send("to terminal", 0ms);
    EXPECT_EQ(text(pc.cradle.takeForTerminal()), "to terminal");
    const std::string reply = "from terminal";
    pc.cradle.fromTerminal(pc.now, bytes(reply));
    pc.wait(1ms);
    EXPECT_EQ(pc.received(), reply);

    // After undocking, both lines fall, bytes in either direction are lost, and the last Lines
    // event reports 0.
    pc.cradle.setDocked(pc.now, false);
    EXPECT_FALSE(pc.cradle.dsr());
    EXPECT_FALSE(pc.cradle.cts());
    pc.send("lost", 0ms);
    pc.cradle.fromTerminal(pc.now, bytes(reply));
    pc.wait(1ms);
    EXPECT_TRUE(pc.cradle.takeForTerminal().empty());
    EXPECT_EQ(pc.received(), "");
    auto lines = pc.events(CradleEvent::Type::Lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value, 0);
}

TEST(CradleLines, FixedRateCradleGarblesAtAnotherRate) {
    Pc pc(fixedRate(57600));
    // A PC rate other than the cradle's 57600 must change the data on the way; the exact bytes
    // received are not checked.
    pc.setRate(9600);
    pc.send("hello", 0ms);
    pc.wait(10ms);
    EXPECT_NE(text(pc.cradle.takeForTerminal()), "hello");
    pc.setRate(57600);
    pc.send("hello", 0ms);
    EXPECT_EQ(text(pc.cradle.takeForTerminal()), "hello");
}

TEST(CradleLines, NothingConnectedSwallowsEverything) {
    CradleConfig config;
    config.kind = CradleKind::None;
    Pc pc(config);
    // With nothing connected there is no reply, no rate (0) and no pending deadline.
    EXPECT_EQ(pc.query(9600), "");
    EXPECT_TRUE(pc.cradle.takeForTerminal().empty());
    EXPECT_EQ(pc.cradle.cradleRate(), 0);
    EXPECT_FALSE(pc.cradle.nextDeadline().has_value());
}

namespace {

// The IR adapter programming of the cradle layer: lines up, 100 ms, a DTR reset pulse, then
// one RTS pulse per step, 1 ms between every change.
void programIrAdapter(Pc& pc, int pulses) {
    auto& c = pc.cradle;
    c.setRts(pc.now, true);
    c.setDtr(pc.now, true);
    // The lines stay up for 100 ms plus 1 ms before the DTR reset pulse. Every later change
    // happens 1 ms after the previous one.
    pc.wait(100ms);
    pc.wait(1ms);
    c.setDtr(pc.now, false);
    pc.wait(1ms);
    c.setDtr(pc.now, true);
    for (int i = 0; i < pulses; ++i) {
        pc.wait(1ms);
        c.setRts(pc.now, false);
        pc.wait(1ms);
        c.setRts(pc.now, true);
    }
    // One more millisecond after the last pulse; the programming is still open at this point.
    pc.wait(1ms);
}

}  // namespace

TEST(IrAdapter, PulseCountsSelectTheRate) {
    // Pulse counts map to rates in this order: 0→9600, 1→19200, 2→57600, 3→115200, 4→38400. The PC
    // rate is set to the selected rate before sending, so the data arrives intact. The
    // IrProgrammed event carries the rate as value and the pulse count as detail.
    const std::pair<int, int> cases[] = {
        {0, 9600}, {1, 19200}, {2, 57600}, {3, 115200}, {4, 38400}};
    for (auto [pulses, rate] : cases) {
        SCOPED_TRACE(pulses);
        CradleConfig config;
        config.kind = CradleKind::IrAdapter;
        Pc pc(config);
        programIrAdapter(pc, pulses);
        pc.setRate(rate);
        pc.send("data", 0ms);  // the first byte ends the programming
        auto done = pc.events(CradleEvent::Type::IrProgrammed);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back().value, rate);
        EXPECT_EQ(done.back().detail, pulses);
        EXPECT_EQ(text(pc.cradle.takeForTerminal()), "data");
    }
}

TEST(IrAdapter, ProgrammingEndsAfterQuietAndRejectsTooManyPulses) {
    CradleConfig config;
    config.kind = CradleKind::IrAdapter;
    Pc pc(config);
    programIrAdapter(pc, 2);
    // Without data, programming ends only after kIrProgramQuiet has passed; two pulses select
    // 57600.
    EXPECT_TRUE(pc.events(CradleEvent::Type::IrProgrammed).empty());
    pc.wait(CradleEmulator::kIrProgramQuiet);
    auto done = pc.events(CradleEvent::Type::IrProgrammed);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].value, 57600);

    // Five pulses are rejected with IrBadProgram and detail 5. The rate then reads 9600, not the
    // 57600 programmed before.
    programIrAdapter(pc, 5);
    pc.wait(CradleEmulator::kIrProgramQuiet);
    auto bad = pc.events(CradleEvent::Type::IrBadProgram);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].detail, 5);
    EXPECT_EQ(pc.cradle.cradleRate(), 9600);
}

TEST(IrAdapter, LosesPowerAndRateWithBothLinesDown) {
    CradleConfig config;
    config.kind = CradleKind::IrAdapter;
    Pc pc(config);
    programIrAdapter(pc, 3);
    pc.wait(CradleEmulator::kIrProgramQuiet);
    EXPECT_EQ(pc.cradle.cradleRate(), 115200);
    // With both lines down, CTS and DSR are off and the rate reads 0. Raising RTS alone brings it
    // back at 9600, without the 115200 programmed before.
    pc.cradle.setDtr(pc.now, false);
    pc.cradle.setRts(pc.now, false);
    EXPECT_FALSE(pc.cradle.cts());
    EXPECT_FALSE(pc.cradle.dsr());
    EXPECT_EQ(pc.cradle.cradleRate(), 0);
    pc.cradle.setRts(pc.now, true);
    EXPECT_EQ(pc.cradle.cradleRate(), 9600);
}
