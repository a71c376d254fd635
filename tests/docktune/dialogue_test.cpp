// The main form's procedures against the simulator's Legacy Dockwell on the in-memory line,
// on a virtual clock: search order, pacing, replies, rate change and the command line.

#include <gtest/gtest.h>

#include "docktune/DockwellBench.h"
#include "docktune/core/CommandLine.h"
#include "docktune/core/Rates.h"

using namespace docktune;
using namespace docktune::test;
using namespace std::chrono_literals;
using emu::CradleEvent;
using Lines = std::vector<std::string>;

namespace {

// Expected log of a diagnostic that finds the cradle at 38400; the rate-change tests append their
// own configuration lines to it through Concat.
const Lines kFoundAt38400 = {
    "Starting Diagnostic",         "Initializing Comm Port",
    "Searching for Dockwell",      "    Dockwell currently set to 38400",
    "    Dockwell Version: V2.10", "    Veltrix is inserted in the Dockwell",
    "Diagnostic complete",
};

// Takes the first list by value so that the copy can be extended and returned while the caller's
// list stays as it is; Concat(kFoundAt38400, {five lines}) gives twelve lines.
Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Keeps only the tokens of the parsed command line, which is the form ProcessCommandLine takes.
std::vector<std::string> tokensOf(const char* commandLine) {
    return ParseCommandLine(commandLine).tokens;
}

}  // namespace

// Started at 19200, the cradle answers only once the search reaches that rate, and the log then
// shows it found with its version and docked state.
TEST(DocktuneDiagnostic, FindsACradleAt19200OnTheSeventhRate) {
    DockwellBench b(legacyAt(19200));
    ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));

    EXPECT_EQ(b.view.log(), (Lines{
                                "Starting Diagnostic",
                                "Initializing Comm Port",
                                "Searching for Dockwell",
                                "    Dockwell currently set to 19200",
                                "    Dockwell Version: V2.10",
                                "    Veltrix is inserted in the Dockwell",
                                "Diagnostic complete",
                            }));
    EXPECT_EQ(b.proc.Dockwell_Current_Baud, "19200");
    // Opened at the design-time 9600, then the search order up to the seventh rate.
    EXPECT_EQ(b.rates,
              (std::vector<sendra::DWORD>{9600, 38400, 9600, 57600, 1200, 2400, 4800, 19200}));
    // The cradle records a single version query, although queries also went out at the rates tried
    // before 19200.
    EXPECT_EQ(b.events(CradleEvent::Type::VersionQuery).size(), 1u);
    EXPECT_FALSE(b.line.isOpen());  // closed between operations
}

// With no cradle the whole search order runs out, and the elapsed time is read from b.clock, so
// the span checked below is exact rather than wall time.
TEST(DocktuneDiagnostic, NoCradleGivesTheThreeNotFoundLinesAfterAboutElevenSeconds) {
    DockwellBench b(noCradle());
    const platform::Duration start = b.clock.now();
    ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));
    // Converts the clock difference to fractional seconds for the range checks.
    const double seconds = std::chrono::duration<double>(b.clock.now() - start).count();

    EXPECT_EQ(b.view.log(), (Lines{
                                "Starting Diagnostic",
                                "Initializing Comm Port",
                                "Searching for Dockwell",
                                "Dockwell not found, Check Cables",
                                "and dip Switch Settings.",
                                "Power Dockwell Off and then On",
                                "Diagnostic complete",
                            }));
    EXPECT_TRUE(b.proc.Dockwell_Current_Baud.empty());
    // Eight queries of 0.4 s pacing and a one-second reply window each.
    EXPECT_GE(seconds, 11.2);
    // Worked number: each query has four 100 ms gaps between its five bytes (0.4 s) plus the 1 s
    // reply window, so eight queries take 8 × 1.4 = 11.2 s; the bound of 11.3 leaves no room for a
    // ninth.
    EXPECT_LT(seconds, 11.3);
    // The sent-byte record is read under the bench's mutex, as every check of b.sent in this
    // document does.
    std::lock_guard lock(b.mutex);
    // Counting ESC bytes (27) counts queries, since each query starts with one, as the pacing test
    // shows.
    EXPECT_EQ(std::count_if(b.sent.begin(), b.sent.end(),
                            [](const SentByte& s) { return s.value == 27; }),
              8);
}

TEST(DocktuneDiagnostic, RepliesCountOnlyWithV1OrV2InFront) {
    // What a waiting terminal sends (invitations NAK, 'C', 'G'; CAN and backspaces when it
    // gives up) may stand around the cradle's answer; nothing else may, and it alone is no
    // answer.
    struct Case {
        // The raw bytes the simulated cradle sends back to the version query.
        const char* reply;
        const char* version;  // nullptr: not a Legacy Dockwell
    } cases[] = {
        {"V2xyz", "V2xyz"},
        {"V1", "V1"},
        {"V2.10", "V2.10"},
        {"V3", nullptr},
        {"V3.00", nullptr},
        {"V0.9", nullptr},
        {"v2.10", nullptr},
        {"XV2", nullptr},
        {"CCV2.10C", "V2.10"},
        {"\x15\x15V1.05\x15", "V1.05"},
        {"GV2.10G", "V2.10"},
        {"\x18\x18\b\bCV2.10", "V2.10"},
        {"V2C", "V2"},
        {"CCC", nullptr},
        {"C\x15G\x18\b", nullptr},
        {"CV3.00C", nullptr},
        {"CxV2.10", nullptr},
        {"C\rV2.10", nullptr},
    };
    // Each reply is checked directly through LegacyVersionIn and then end to end through a
    // diagnostic. The cases show the rule: "CCV2.10C" yields "V2.10" and "V2C" yields "V2" because
    // invitation letters around the answer are dropped, while "CxV2.10" and "C\rV2.10" are refused
    // because x and carriage return are not among those bytes.
    for (const Case& c : cases) {
        const auto version = LegacyVersionIn(c.reply);
        // ShownReply prints the reply readably so a failing case names itself; a version must be
        // found exactly when one is expected.
        EXPECT_EQ(version.has_value(), c.version != nullptr) << ShownReply(c.reply);
        if (version && c.version) {
            EXPECT_EQ(*version, c.version) << ShownReply(c.reply);
        }
        // The second argument to legacyAt makes the cradle answer with this reply at 38400.
        DockwellBench b(legacyAt(38400, c.reply));
        ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));
        const Lines log = b.view.log();
        if (c.version) {
            // Index 4 is the version line, after the three opening lines and the rate line;
            // without an accepted version, index 3 holds the not-found text instead.
            EXPECT_EQ(log.at(4), std::string("    Dockwell Version: ") + c.version);
            EXPECT_EQ(b.proc.Dockwell_Current_Baud, "38400");
        } else {
            EXPECT_EQ(log.at(3), "Dockwell not found, Check Cables") << ShownReply(c.reply);
        }
    }
}

// A terminal already in receive mode keeps inviting through the cradle while docktune
// searches: its bytes arrive before the query (queued on the port) and after the reply (held
// back by the cradle while it answers). The cradle is still found, its version shown clean,
// and the new rate confirmed.
TEST(DocktuneDiagnostic, ATerminalThatIsAlreadyReceivingDoesNotHideTheCradle) {
    // Each of the three invitation bytes runs on its own fresh bench.
    for (const std::uint8_t invitation :
         {std::uint8_t('C'), std::uint8_t(0x15), std::uint8_t('G')}) {
        DockwellBench b(legacyAt(38400));
        // The observer sees each event on the cradle's side. The terminal writes one invitation
        // whenever the port moves to the cradle's own rate, or a data block starting with ESC
        // arrives, so bytes arrive both before and after every query sent at the matching rate.
        b.cradle->setObserver([&b, invitation](const sendra::NearEvent& e) {
            // Bytes sent at another rate than the port's would arrive as noise.
            const bool rate = e.kind == sendra::NearEvent::Kind::Rate &&
                              static_cast<int>(e.baud) == b.cradle->cradleRate();
            const bool esc = e.kind == sendra::NearEvent::Kind::Data && !e.bytes.empty() &&
                             e.bytes.front() == 27;
            if (rate || esc) b.cradle->terminalWrite(std::span(&invitation, 1));
        });
        // A rate change rather than a plain diagnostic, so that the confirmation at the new rate
        // is also made with invitations in the stream.
        ASSERT_TRUE(b.run([&] { b.proc.Set_Dockwell_Baud_Rate(57600); }));
        const Lines log = b.view.log();
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(log.at(3), "    Dockwell currently set to 38400") << int(invitation);
        EXPECT_EQ(log.at(4), "    Dockwell Version: V2.10") << int(invitation);
        // Set_Baud_Status is true only when the new rate was confirmed.
        EXPECT_TRUE(b.proc.Set_Baud_Status) << int(invitation);
        EXPECT_EQ(log.back(), "Configuration complete");
        EXPECT_EQ(log.at(log.size() - 2), "    Configuration Successful");
        // The invitations did reach the port around the reply.
        EXPECT_NE(b.proc.Dockwell_Version, "V2.10") << int(invitation);
    }
}

// In the log, control bytes, backslash and bytes above 0x7E appear as escapes. Dockwell_Version
// keeps the raw bytes, up to kMaxVersionReply.
TEST(DocktuneDiagnostic, AVersionReplyIsCappedAndShownWithItsControlCharactersEscaped) {
    struct Case {
        std::string reply;
        std::string shown;  // what follows "    Dockwell Version: "
        // Raw byte count before escaping: "V2.10" (5) + ESC"[2J" (4) + ESC"]0;x" (5) + BEL (1) +
        // CR LF (2) = 17; the second reply is 9 single bytes, with the two-byte UTF-8 character
        // counted as two.
        std::size_t kept;
    } cases[] = {
        {"V2.10\x1b[2J\x1b]0;x\x07\r\n", "V2.10\\x1B[2J\\x1B]0;x\\x07\\r\\n", 17},
        {"V2\tA\\B\x7f\xc3\xa9", "V2\\tA\\\\B\\x7F\\xC3\\xA9", 9},
        // More than the cap within the reply window: the rest is dropped, and said so.
        {"V2" + std::string(1000, 'x'), "V2" + std::string(kMaxVersionReply - 2, 'x') + "...",
         kMaxVersionReply},
    };
    for (const Case& c : cases) {
        emu::CradleConfig config = legacyAt(38400, c.reply);
        DockwellBench b(config);
        ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));
        const Lines log = b.view.log();
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(log.at(4), "    Dockwell Version: " + c.shown);
        EXPECT_EQ(b.proc.Dockwell_Version.size(), c.kept);
        // The rate is recorded whatever the length or content of the accepted reply.
        EXPECT_EQ(b.proc.Dockwell_Current_Baud, "38400");
    }
}

TEST(DocktuneDiagnostic, ATerminalOutOfTheCradleIsReported) {
    emu::CradleConfig config = legacyAt(38400);
    // docked = false makes the cradle report no terminal, which shows in the sixth log line.
    config.docked = false;
    DockwellBench b(config);
    ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));
    EXPECT_EQ(b.view.log().at(5), "    Veltrix is not inserted in the Dockwell");
}

TEST(DocktuneDiagnostic, PacesEveryCharacterBy100MsWithoutGuardTime) {
    // At 9600 the cradle answers the second query, after 38400 was tried first.
    DockwellBench b(legacyAt(9600));
    ASSERT_TRUE(b.run([&] { b.proc.Dockwell_Diag(); }));
    std::lock_guard lock(b.mutex);
    // Two queries: 38400 (no answer) and 9600.
    ASSERT_EQ(b.sent.size(), 10u);
    // Joins the recorded byte values into one string to compare with two five-byte queries.
    const std::string bytes = [&] {
        std::string s;
        for (const SentByte& x : b.sent) s += static_cast<char>(x.value);
        return s;
    }();
    EXPECT_EQ(bytes, "\x1bZMTV\x1bZMTV");
    // For i from 1 to 4, the gaps are taken inside the first query (sent[0..4]) and the second
    // (sent[5..9]); every gap is exactly 100 ms on the virtual clock.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(b.sent[i].time - b.sent[i - 1].time, 100ms) << i;
        EXPECT_EQ(b.sent[i + 5].time - b.sent[i + 4].time, 100ms) << i;
    }
    // The reply window of one second, then ESC at once at the next rate.
    EXPECT_EQ(b.sent[5].time - b.sent[4].time, 1000ms);
    // Byte 4 closes the first query at 38400 and byte 5 opens the second at 9600.
    EXPECT_EQ(b.sent[4].baud, 38400u);
    EXPECT_EQ(b.sent[5].baud, 9600u);
}

// A second CComm on the same provider opens the line first, so the procedure's own open fails.
TEST(DocktuneDiagnostic, APortThatCannotBeOpenedIsReportedWithItsNumber) {
    DockwellBench b(legacyAt(9600));
    sendra::CComm other;  // holds the line, as another program would hold the port
    other.SetDeviceProvider(&b.line.provider());
    ASSERT_TRUE(other.Open());
    // Port numbers count from 1 here: port 3 is named in the first failure line, and /dev/ttyS2 is
    // named in the second.
    b.comm.SetPortNumber(3);
    ASSERT_TRUE(b.run([&] { b.proc.Set_Dockwell_Baud_Rate(57600); }));
    const Lines log = b.view.log();
    // Exactly five lines: after the failure there is no search and no configuration, only the
    // diagnostic's end line.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "Initializing Comm Port");
    EXPECT_EQ(log[2], "    Unable to Initialize Comm Port 3");
    EXPECT_TRUE(log[3].starts_with("    /dev/ttyS2: ")) << log[3];
    EXPECT_EQ(log[4], "Diagnostic complete");
    EXPECT_FALSE(b.proc.Set_Baud_Status);
}

// A rate change runs the full diagnostic first, then configures and verifies.
TEST(DocktuneRateChange, MovesTheCradleAndConfirmsTheNewRate) {
    DockwellBench b(legacyAt(38400));
    ASSERT_TRUE(b.run([&] { b.proc.Set_Dockwell_Baud_Rate(57600); }));
    EXPECT_EQ(b.view.log(), Concat(kFoundAt38400, {
                                                      "Configuring Dockwell",
                                                      "    Setting Dockwell to 57600",
                                                      "    Verifing New Setting",
                                                      "    Configuration Successful",
                                                      "Configuration complete",
                                                  }));
    // RateCommand events record the command text the cradle received; 57600 is at index 6 of the
    // rates, so its code is "B8".
    const auto commands = b.events(CradleEvent::Type::RateCommand);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, "B8");
    EXPECT_EQ(b.cradle->cradleRate(), 57600);
    EXPECT_TRUE(b.proc.Set_Baud_Status);
    EXPECT_EQ(b.proc.Dockwell_Current_Baud, "57600");
    EXPECT_FALSE(b.line.isOpen());
}

// The code is 'B' followed by '2' plus the rate's index in kRates, so kRates[0] gives "B2" and the
// last of the eight gives "B9".
TEST(DocktuneRateChange, EveryRateHasItsCommandCode) {
    for (int i = 0; i < kRateCount; ++i) {
        DockwellBench b(legacyAt(38400));
        ASSERT_TRUE(b.run([&] { b.proc.Set_Dockwell_Baud_Rate(kRates[i]); }));
        const auto commands = b.events(CradleEvent::Type::RateCommand);
        ASSERT_EQ(commands.size(), 1u) << kRates[i];
        EXPECT_EQ(commands[0].text, std::string("B") + static_cast<char>('2' + i));
        EXPECT_TRUE(b.proc.Set_Baud_Status) << kRates[i];
    }
}

TEST(DocktuneRateChange, ACradleThatKeepsItsRateIsNotConfirmed) {
    emu::CradleConfig config = legacyAt(9600);
    // fixedSwitch keeps the cradle at its rate whatever command it gets, so the check at 115200
    // finds nothing.
    config.fixedSwitch = true;
    DockwellBench b(config);
    ASSERT_TRUE(b.run([&] { b.proc.Set_Dockwell_Baud_Rate(115200); }));
    const Lines log = b.view.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 2], "    Configuration Failed, Check Dip Switch");
    EXPECT_EQ(log.back(), "Configuration complete");
    EXPECT_FALSE(b.proc.Set_Baud_Status);
    EXPECT_EQ(b.cradle->cradleRate(), 9600);
}

// Command3_Click takes the combo index. The expected head is what the log starts with: indexes 0
// and 1 show "Please Wait..." twice, while index 6 shows it once.
TEST(DocktuneRateChange, SetBaudRateButtonStartsWithItsOwnLines) {
    struct Case {
        int index;
        Lines head;
    } cases[] = {
        {0,
         {"Please Wait...", "    Setting Dockwell to 1200", "Please Wait...",
          "Starting Diagnostic"}},
        {1,
         {"Please Wait...", "    Setting Dockwell to 2400", "Please Wait...",
          "Starting Diagnostic"}},
        {6, {"Please Wait...", "    Setting Dockwell to 57600", "Starting Diagnostic"}},
    };
    for (const Case& c : cases) {
        DockwellBench b(legacyAt(38400));
        // This line is missing from every expected head, so the click starts from an emptied log.
        b.view.LogAdd("an earlier line");
        ASSERT_TRUE(b.run([&] { b.proc.Command3_Click(c.index); }));
        const Lines log = b.view.log();
        EXPECT_EQ(Lines(log.begin(), log.begin() + c.head.size()), c.head) << c.index;
        EXPECT_EQ(log.back(), "Configuration complete");
        // The cradle ends at kRates[index], the rate the button was given.
        EXPECT_EQ(b.cradle->cradleRate(), kRates[c.index]);
    }
}

TEST(DocktuneCommandLine, PortAndRateShowTheMainFormAndStayOpen) {
    DockwellBench b(legacyAt(38400));
    bool end = true;
    // end starts true, so the check shows that ProcessCommandLine really returned false; the
    // double space between switches is accepted.
    ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf("-c2  -b57600")); }));
    EXPECT_FALSE(end);
    EXPECT_EQ(b.comm.PortNumber(), 2);
    const auto calls = b.view.calls();
    // b.view.calls() records view calls in order: "port:1" is the zero-based button for -c2
    // (PortNumber 2), and "rate:6" is the combo index of 57600.
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 3), (Lines{"port:1", "show:main", "rate:6"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show:wait"), 0);
    EXPECT_EQ(calls.back(), "unload:wait");
    // The setting line sits right after the seven search lines and "Configuring Dockwell", at
    // index 8.
    EXPECT_EQ(b.view.log().at(kFoundAt38400.size() + 1), "    Setting Dockwell to 57600");
    EXPECT_EQ(b.cradle->cradleRate(), 57600);
    // Exit code 0 because the requested change was confirmed.
    EXPECT_EQ(b.proc.ExitCodeOnClose(), 0);
}

TEST(DocktuneCommandLine, SilentRunShowsOnlyThePleaseWaitWindowAndEndsOnSuccess) {
    DockwellBench b(legacyAt(9600));
    bool end = false;
    // Switches may start with / as well as -, in any order.
    ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf("/i /b115200 /c1")); }));
    EXPECT_TRUE(end);
    const auto calls = b.view.calls();
    // "port:0" stands for /c1 and "rate:7" for 115200; the wait window is shown in place of the
    // main form.
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 3), (Lines{"port:0", "show:wait", "rate:7"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show:main"), 0);
    EXPECT_EQ(calls.back(), "unload:wait");
    EXPECT_EQ(b.cradle->cradleRate(), 115200);
}

TEST(DocktuneCommandLine, SilentRunThatCannotConfirmDoesNotEnd) {
    DockwellBench b(noCradle());
    bool end = true;
    // end starts true to show the failed run returns false rather than leaving it unset.
    ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf("-i -b115200")); }));
    EXPECT_FALSE(end);
    EXPECT_EQ(b.proc.ExitCodeOnClose(), 1);
    EXPECT_EQ(b.view.log().at(3), "Dockwell not found, Check Cables");

    // A change the user then makes by hand counts for the exit code.
    b.replaceCradle(legacyAt(38400));
    ASSERT_TRUE(b.run([&] { b.proc.Command3_Click(7); }));
    EXPECT_EQ(b.proc.ExitCodeOnClose(), 0);
}

TEST(DocktuneCommandLine, ADeviceInThePortSwitchIsThePortTheCradleIsSetOn) {
    DockwellBench b(legacyAt(9600));
    bool end = false;
    // A -c value that is not a number is taken as a device name under /dev, as DevicePath shows.
    ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf("-i -b57600 -cttyUSB0")); }));
    EXPECT_TRUE(end);
    EXPECT_EQ(b.comm.Device(), "ttyUSB0");
    EXPECT_EQ(b.comm.DevicePath(), "/dev/ttyUSB0");
    const auto calls = b.view.calls();
    // "device:ttyUSB0" takes the place of a "port:N" call as the first view call.
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 2), (Lines{"device:ttyUSB0", "show:wait"}));
    EXPECT_EQ(b.cradle->cradleRate(), 57600);
}

TEST(DocktuneCommandLine, APortItCannotUseIsLoggedAndNothingIsSent) {
    // Four refused cases: a single letter, port 0, a bare -c after a valid -c2 (which still
    // refuses the whole run), and an rfc2217 URL.
    for (const char* line :
         {"-i -b57600 -cX", "-i -b57600 -c0", "-c2 -b57600 -c", "-i -b57600 -crfc2217://nowhere"}) {
        DockwellBench b(legacyAt(9600));
        bool end = true;
        ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf(line)); })) << line;
        EXPECT_FALSE(end) << line;
        const Lines log = b.view.log();
        // Two lines only: the failure, then one quoting the -c switch.
        ASSERT_EQ(log.size(), 2u) << line;
        EXPECT_EQ(log[0], "    Unable to Initialize Comm Port") << line;
        EXPECT_NE(log[1].find("-c"), std::string::npos) << log[1];
        // Not a byte to any port: no silent search on COM1.
        std::lock_guard lock(b.mutex);
        EXPECT_TRUE(b.sent.empty()) << line;
        EXPECT_FALSE(b.line.isOpen());
        // Exit code 1, and the cradle keeps its 9600 because nothing reached it.
        EXPECT_EQ(b.proc.ExitCodeOnClose(), 1) << line;
        EXPECT_EQ(b.cradle->cradleRate(), 9600);
    }
}

TEST(DocktuneCommandLine, NoRateSwitchChangesNothing) {
    DockwellBench b(legacyAt(9600));
    bool end = true;
    // Without -b nothing is searched or sent and the log stays empty, yet -c4 still sets the port
    // and the unknown /bogus is passed over; the exit code stays 0.
    ASSERT_TRUE(b.run([&] { end = b.proc.ProcessCommandLine(tokensOf("-i -c4 /bogus")); }));
    EXPECT_FALSE(end);
    EXPECT_TRUE(b.view.log().empty());
    EXPECT_EQ(b.comm.PortNumber(), 4);
    EXPECT_EQ(b.proc.ExitCodeOnClose(), 0);
}

TEST(DocktuneAbort, EndsTheSearchAtItsNextWaitWithThePortClosed) {
    DockwellBench b(noCradle());
    int escapes = 0;
    // The observer counts data events that are the single ESC byte and asks for an abort at the
    // third, that is, at the third query.
    b.cradle->setObserver([&](const sendra::NearEvent& e) {
        if (e.kind == sendra::NearEvent::Kind::Data && e.bytes == std::vector<std::uint8_t>{27} &&
            ++escapes == 3)
            b.proc.RequestAbort();
    });
    const platform::Duration start = b.clock.now();
    // run reports false for the aborted procedure.
    EXPECT_FALSE(b.run([&] { b.proc.Dockwell_Diag(); }));
    EXPECT_EQ(escapes, 3);
    // The third ESC goes out at 2 × 1.4 = 2.8 s; ending at the next wait keeps the total under 3 s
    // instead of the 11.2 s of a full search.
    EXPECT_LT(b.clock.now() - start, 3s);
    EXPECT_FALSE(b.line.isOpen());
    // Neither the not-found lines nor "Diagnostic complete" are logged after an abort.
    EXPECT_EQ(b.view.log().back(), "Searching for Dockwell");
}

TEST(DocktuneCommControl, RolesOnTheLine) {
    DockwellBench b(noCradle());
    CommControl& c = b.comm;
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.Send("x"));  // nothing goes out of a closed port
    // The settings string is rate, parity, data bits and stop bits.
    ASSERT_EQ(c.SetLineSettings("19200,n,8,1"), platform::err::Success);
    ASSERT_EQ(c.SetOpen(true), platform::err::Success);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(b.line.baud(), 19200u);
    ASSERT_EQ(c.SetLineSettings("57600,n,8,1"), platform::err::Success);
    EXPECT_EQ(b.line.baud(), 57600u);  // applied to the open port at once
    EXPECT_EQ(c.LineSettings(), "57600,n,8,1");

    EXPECT_TRUE(c.Send("\x1bZMTV"));
    // OutCount is 0 right after Send, so the bytes have already left the output buffer.
    EXPECT_EQ(c.OutCount(), 0);
    b.line.write("V2.10");
    EXPECT_EQ(c.InCount(), 5);
    // SetInputLength(2) limits TakeInput to two characters; SetInputLength(0) then takes all that
    // is left.
    c.SetInputLength(2);
    EXPECT_EQ(c.TakeInput(), "V2");
    c.SetInputLength(0);
    EXPECT_EQ(c.TakeInput(), ".10");
    EXPECT_EQ(c.InCount(), 0);

    b.line.setDsr(true);
    EXPECT_TRUE(c.DsrOn());
    b.line.setDsr(false);
    EXPECT_FALSE(c.DsrOn());
    EXPECT_TRUE(b.line.dtr());  // on while open, without handshake
    EXPECT_TRUE(b.line.rts());
    EXPECT_FALSE(b.line.ctsFlow());

    EXPECT_EQ(c.SetOpen(false), platform::err::Success);
    EXPECT_FALSE(b.line.isOpen());
}
