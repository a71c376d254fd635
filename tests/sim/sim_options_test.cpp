/*
 * Checks the simulator's command-line parser and its control-line parser. Each returns a result
 * whose error text is empty on success. The command-line result holds the options and a help flag.
 * The control-line result holds a command with a kind and the fields its argument fills.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ControlCommand.h"
#include "sim/SimOptions.h"

using sim::ControlCommand;
using sim::parseControlLine;
using sim::parseSimOptions;

TEST(SimOptions, CommandLineSetsEveryPart) {
    // Both the "--opt value" and the "--opt=value" forms appear. The two --silence options and the
    // --cts-drop option become scheduled faults in command-line order. For example, "300@1000" is
    // 300 ms after 1000 PC bytes with no delay, and "2000@40+25" adds a 25 ms delay after 40
    // bytes.
    const auto p =
        parseSimOptions({"--cradle",  "legacy",          "--rate=19200", "--cradle-version",
                         "V1.05",     "--fixed-switch",  "--undocked",   "--mode",
                         "send",      "--protocol",      "xmodem",       "--rfc2217",
                         "0",         "--no-pty",        "--pace",       "--latency",
                         "5",         "--seed",          "99",           "--ber",
                         "1e-5",      "--garbage",       "0.001:8",      "--silence",
                         "300@1000",  "--cts-drop=50@0", "--event-log",  "ev.log",
                         "--silence", "2000@40+25"});
    ASSERT_EQ(p.error, "");
    const sim::SimOptions& o = p.options;
    EXPECT_EQ(o.cradle.kind, emu::CradleKind::Legacy);
    EXPECT_EQ(o.cradle.rate, 19200);
    EXPECT_EQ(o.cradle.versionText, "V1.05");
    EXPECT_TRUE(o.cradle.fixedSwitch);
    EXPECT_FALSE(o.cradle.docked);
    EXPECT_EQ(o.terminal.mode, sim::TerminalMode::Send);
    EXPECT_EQ(o.terminal.protocol, sim::TransferProtocol::XModem);
    EXPECT_EQ(o.rfc2217Port, 0);
    EXPECT_FALSE(o.pty);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.latencyMs, 5);
    EXPECT_EQ(o.seed, 99u);
    EXPECT_DOUBLE_EQ(o.faults.bitErrorRate, 1e-5);
    // "0.001:8" splits into the garbage rate and the maximum garbage length.
    EXPECT_DOUBLE_EQ(o.faults.garbageRate, 0.001);
    EXPECT_EQ(o.faults.garbageMaxLength, 8);
    ASSERT_EQ(o.scheduledFaults.size(), 3u);
    EXPECT_EQ(o.scheduledFaults[0].afterPcBytes, 1000u);
    EXPECT_EQ(o.scheduledFaults[0].length, std::chrono::milliseconds(300));
    EXPECT_EQ(o.scheduledFaults[0].delay, std::chrono::milliseconds(0));
    EXPECT_EQ(o.scheduledFaults[1].kind, emu::ScheduledFault::Kind::CtsDrop);
    EXPECT_EQ(o.scheduledFaults[2].afterPcBytes, 40u);
    EXPECT_EQ(o.scheduledFaults[2].delay, std::chrono::milliseconds(25));
    EXPECT_EQ(o.eventLog, "ev.log");
}

TEST(SimOptions, BadCommandLinesAreRefusedWithTheReason) {
    // Messages are matched as substrings, so an error may carry more text around them. The cases
    // cover an unknown cradle, a missing value, an out-of-range rate, a malformed schedule, a
    // value given to a flag, an unknown option, --no-pty without --rfc2217 (the full line above
    // pairs them), a rate the default cradle refuses, and a control byte in the version text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--cradle", "dockwell"}, "bad value for --cradle"},
        {{"--rate"}, "--rate needs a value"},
        {{"--ber", "2"}, "bad value for --ber"},
        {{"--silence", "300"}, "bad value for --silence"},
        {{"--silence", "300@10+"}, "bad value for --silence"},
        {{"--pace=yes"}, "--pace takes no value"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--no-pty"}, "no PC side"},
        {{"--rate", "14400"}, "a Legacy Dockwell runs at"},
        {{"--cradle-version", "V2\x01"}, "bad value for --cradle-version"},
    };
    for (const auto& [args, message] : cases) {
        const auto p = parseSimOptions(args);
        // The first argument and the actual error are printed to tell the failing case apart.
        EXPECT_NE(p.error.find(message), std::string::npos) << args[0] << ": " << p.error;
    }
    // A fixed-rate cradle may run at any rate the PC can set.
    EXPECT_EQ(parseSimOptions({"--cradle", "slim", "--rate", "14400"}).error, "");
    EXPECT_TRUE(parseSimOptions({"--help"}).help);
}

TEST(ControlLine, ParsesEveryVerb) {
    using K = ControlCommand::Kind;
    struct Case {
        const char* line;
        K kind;
    };
    // Each verb with a valid argument. "  status\r" shows that leading spaces and a trailing CR
    // are ignored.
    const Case good[] = {
        {"dock", K::Dock},
        {"undock", K::Undock},
        {"mode echo", K::Mode},
        {"protocol xmodem", K::Protocol},
        {"cable broken", K::Cable},
        {"pace on", K::Pace},
        {"latency 20", K::Latency},
        {"ber 0.001", K::BitErrors},
        {"drop 0.5", K::Drops},
        {"garbage 0.1:4", K::Garbage},
        {"faults off", K::FaultsOff},
        {"silence 500", K::Silence},
        {"cts-drop 100", K::CtsDrop},
        {"dsr-drop 100", K::DsrDrop},
        {"  status\r", K::Status},
        {"quit", K::Quit},
    };
    for (const Case& c : good) {
        const auto p = parseControlLine(c.line);
        EXPECT_EQ(p.error, "") << c.line;
        EXPECT_EQ(p.command.kind, c.kind) << c.line;
    }
    // The argument lands in the field its verb uses: the cable flag, garbage probability and
    // length, and silence duration in milliseconds.
    const auto cable = parseControlLine("cable broken").command;
    EXPECT_TRUE(cable.flag);
    const auto g = parseControlLine("garbage 0.1:4").command;
    EXPECT_DOUBLE_EQ(g.probability, 0.1);
    EXPECT_EQ(g.garbageMax, 4);
    EXPECT_EQ(parseControlLine("silence 500").command.duration, std::chrono::milliseconds(500));

    // Refused: an empty line, an unknown verb, a missing or unknown argument, an argument to a
    // verb that takes none, a negative rate, "on" where only "off" is accepted, and a unit suffix
    // on latency.
    for (const char* bad :
         {"", "jump", "mode", "mode fast", "dock now", "ber -1", "faults on", "latency 1h"})
        EXPECT_NE(parseControlLine(bad).error, "") << bad;
}
