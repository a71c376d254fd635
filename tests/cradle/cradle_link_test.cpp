// The cradle layer against the cradle emulator on the in-memory line, on a virtual clock.

#include <gtest/gtest.h>

#include <thread>

#include "cradle/CradleBench.h"
#include "sendra/cradle/IrAdapterCradle.h"
#include "sendra/cradle/LegacyCradle.h"
#include "sendra/cradle/UniversalCradle.h"
#include "sendra/xfer/StringTable.h"
#include "serial/FakeSysfs.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace sendra::test;
using emu::CradleEvent;
using emu::CradleKind;
using platform::Duration;

namespace {

using Ids = std::vector<std::intptr_t>;
using Bytes = std::vector<std::uint8_t>;

// One version query: guard, ESC "ZMT" (5 ms each), guard, "V" (5 ms), then the read, which
// the port's read time-outs end 100 ms after it started.
constexpr Duration kReadTime = 100ms;
// The pacing comes from the legacy handler's own constants, so the expected times follow any
// change to them.
constexpr Duration kGuard = std::chrono::milliseconds(CLegacyCradle::kGuardMs);
constexpr Duration kByte = std::chrono::milliseconds(CLegacyCradle::kByteMs);
// Two guard pauses around the escape prefix, five paced bytes (ESC, "ZMT", "V") and the read that
// the port's time-outs end.
constexpr Duration kQueryTime = 2 * kGuard + 5 * kByte + kReadTime;
// A rate command: the same prefix, "B" and the code; no reply is read.
constexpr Duration kCommandTime = 2 * kGuard + 6 * kByte;

// Turns a string's characters into bytes, so escaped literals compare directly with what the
// cradle received.
Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace

// A cradle that answers at the target rate is confirmed by one query and is never sent a rate
// command.
TEST(LegacySetup, AlreadyAtTheTargetRate) {
    CradleBench b(legacyCradle(115200));
    EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleLegacySingle), result::OK);

    EXPECT_EQ(b.pcData(), bytes("\x1bZMTV"));  // one query, no "B"
    EXPECT_TRUE(b.events(CradleEvent::Type::RateCommand).empty());
    // Once a Legacy Dockwell is found, the port is left with CTS flow control on.
    EXPECT_TRUE(b.line.ctsFlow());
    EXPECT_EQ(b.link.GetStatusWord(), result::OK);
    // On success the status line shows searching, then found, and nothing more.
    EXPECT_EQ(b.statusIds(), (Ids{ids::IDS_SEARCHING_DOCKWELL, ids::IDS_FOUND_DOCKWELL}));
    EXPECT_TRUE(b.logged("SetupPort:COM1 115200"));
    EXPECT_TRUE(b.logged("Legacy-Dockwell V2.10"));
    EXPECT_TRUE(b.logged("Found Legacy-Dockwell already at:  115200"));
    EXPECT_TRUE(b.logged("A device is connected to this port (CTS is on)"));
    // The docking state is read and shown at once.
    EXPECT_EQ(b.messages(WM_XFER_DSR).at(0).wParam, MS_DSR_ON);
}

// The cradle answers only at 19200. The set-up finds it there, sends "B9" (the code for 115200),
// moves the port and confirms at the new rate.
TEST(LegacySetup, FoundAtAnotherRateIsMovedToTheTarget) {
    CradleBench b(legacyCradle(19200));
    const Duration start = b.clock.now();
    EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleLegacySingle), result::OK);

    const auto commands = b.events(CradleEvent::Type::RateCommand);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, "B9");
    EXPECT_EQ(commands[0].value, 115200);
    // The emulator records only the queries that reach it at its own rate. Of the five sent, just
    // two appear: the one at 19200 and the confirmation.
    const auto queries = b.events(CradleEvent::Type::VersionQuery);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].value, 19200);
    EXPECT_EQ(queries[1].value, 115200);  // the confirmation
    EXPECT_EQ(b.line.baud(), 115200u);
    EXPECT_TRUE(b.line.ctsFlow());
    // Two queries at the start rate, then the search rates up to the second.
    EXPECT_EQ(b.progressTexts(), (std::vector<std::string>{"9600", "19200"}));
    EXPECT_EQ(b.statusIds(), (Ids{ids::IDS_SEARCHING_DOCKWELL, ids::IDS_FOUND_DOCKWELL,
                                  ids::IDS_CONFIGURE_LEGACY}));
    EXPECT_TRUE(b.logged("Found Legacy-Dockwell at:  19200"));
    EXPECT_TRUE(b.logged("Set Legacy-Dockwell to:  115200"));
    EXPECT_TRUE(b.logged("Found Legacy-Dockwell at:  115200"));

    // What went out: four queries, the rate command after the escape prefix, the
    // confirming query; each paced.
    const Bytes query = bytes("\x1bZMTV");
    // Expected bytes: two queries at 115200, one each at 9600 and 19200, then the rate command and
    // the confirming query.
    Bytes expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), query.begin(), query.end());
    const Bytes command = bytes("\x1bZMTB9");
    expected.insert(expected.end(), command.begin(), command.end());
    expected.insert(expected.end(), query.begin(), query.end());
    EXPECT_EQ(b.pcData(), expected);
    // Five queries and one command give 5 × kQueryTime + kCommandTime on the virtual clock, so any
    // extra or missing pause shows up here.
    EXPECT_EQ(b.clock.now() - start, 5 * kQueryTime + kCommandTime);
}

// With its switch set to fixed, the cradle ignores the rate command. The set-up keeps 9600 and
// reports FIXED_CONFIGURATION both as its result and as its status word.
TEST(LegacySetup, FixedSwitchKeepsThePortAt9600) {
    CradleBench b(legacyCradle(9600, true));
    EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleLegacySingle), result::FIXED_CONFIGURATION);

    EXPECT_EQ(b.events(CradleEvent::Type::RateIgnored).size(), 1u);
    EXPECT_EQ(b.link.Baud(), 9600);
    EXPECT_EQ(b.line.baud(), 9600u);
    EXPECT_TRUE(b.line.ctsFlow());
    EXPECT_EQ(b.link.GetStatusWord(), result::FIXED_CONFIGURATION);
    EXPECT_TRUE(b.logged("Legacy-Dockwell config switch set to fixed"));
    // The end-of-progress notice is posted once, with 0.
    EXPECT_EQ(b.progressValues(kProgressFileEnd), (std::vector<std::intptr_t>{0}));
}

// Two failure paths, each ending in its own result, status text and log line.
TEST(LegacySetup, FailuresEndAsCradleResults) {
    {
        SCOPED_TRACE("nothing answers, in two attempts");
        CradleBench b(cradleOfKind(CradleKind::None));
        EXPECT_EQ(b.link.SetupPort("COM1", 57600, kCradleLegacySingle), result::DOCKWELL_NOT_FOUND);
        // Each attempt sends two queries at the start rate and one at each of the eight search
        // rates, five bytes apiece: 2 × 10 × 5 = 100 bytes.
        EXPECT_EQ(b.pcData().size(), 2 * 10 * 5u);  // 2 x (2 + 8 queries of 5 bytes)
        EXPECT_EQ(b.statusIds().back(), ids::IDS_DOCKWELL_NOT_FOUND);
        EXPECT_TRUE(b.logged("Legacy-Dockwell not found"));
        EXPECT_TRUE(b.logged("Nothing received"));
    }
    {
        SCOPED_TRACE("found, but the cable's CTS wire is broken");
        emu::CradleConfig config = legacyCradle(57600);
        config.brokenCable = true;
        CradleBench b(config);
        // The cradle answers, but with CTS off the set-up reports CTS_BROKEN instead of success.
        EXPECT_EQ(b.link.SetupPort("COM1", 57600, kCradleLegacySingle), result::CTS_BROKEN);
        EXPECT_EQ(b.statusIds().back(), ids::IDS_CONNECTION_NOT_WORKING);
        EXPECT_TRUE(b.logged("Cable broken? (CTS is off)"));
    }
}

// A reply is accepted when it starts with "V" and a digit and has at least two more characters.
// "V2.1" passes; "V2." and "VA.10" fail.
TEST(LegacyQuery, AcceptsVAndADigitAndTwoMore) {
    const struct {
        const char* reply;
        bool accepted;
    } cases[] = {
        {"V2.10", true}, {"V2.1", true}, {"V9xy", true},   {"X2.10", false},
        {"V", false},    {"V2.", false}, {"VA.10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        emu::CradleConfig config = legacyCradle(9600);
        config.versionText = c.reply;
        CradleBench b(config);
        // The port is opened without SetupPort, so Query runs once against a cradle already at the
        // port's rate.
        b.link.SelectHandler(kCradleLegacySingle);
        ASSERT_EQ(b.link.Open("COM1", 9600, 0), 0u);
        // The handler is reached through the link because Query and Reply belong to the legacy
        // class.
        auto& legacy = dynamic_cast<CLegacyCradle&>(*b.link.Handler());
        EXPECT_EQ(legacy.Query(), c.accepted);
        EXPECT_EQ(std::string(legacy.Reply().data()), c.reply);
        // "No Dockwell found" is logged only for replies of three characters or fewer. "X2.10" and
        // "VA.10" are refused without it.
        EXPECT_EQ(b.logged("No Dockwell found"), std::string_view(c.reply).size() <= 3);
    }
}

// The IR adapter answers no queries; its rate is set by pulsing the modem lines, here two RTS
// pulses for 57600, the count IrPulseCount gives.
TEST(IrAdapterSetup, ProgramsTheRateWithPulses) {
    CradleBench b(cradleOfKind(CradleKind::IrAdapter));
    const Duration start = b.clock.now();
    EXPECT_EQ(b.link.SetupPort("COM1", 57600, kCradleIrAdapter), result::OK);
    // Power-up pause, the DTR reset pulse, two RTS pulses, the final pause: 1 ms steps.
    EXPECT_EQ(b.clock.now() - start,
              std::chrono::milliseconds(CIrAdapterCradle::kPowerUpMs +
                                        (2 + 2 * 2 + 1) * CIrAdapterCradle::kPulseMs));
    b.clock.advance(300ms);  // the adapter takes its rate when the pulses have stopped
    // The line's due work runs after the advance, so the adapter's delayed rate change is recorded
    // before the checks.
    b.line.runDue();

    const auto programmed = b.events(CradleEvent::Type::IrProgrammed);
    ASSERT_EQ(programmed.size(), 1u);
    EXPECT_EQ(programmed[0].value, 57600);
    // detail holds the pulse count the adapter saw: 2 for 57600.
    EXPECT_EQ(programmed[0].detail, 2);
    EXPECT_EQ(b.cradle.cradleRate(), 57600);
    EXPECT_TRUE(b.line.dtr() && b.line.rts());
}

// 4800 has no pulse count. The port is moved to 4800 first, then the set-up gives up and the
// adapter is never programmed.
TEST(IrAdapterSetup, RateWithoutPulseCountFailsAfterThePortRateWasSet) {
    CradleBench b(cradleOfKind(CradleKind::IrAdapter));
    EXPECT_EQ(b.link.SetupPort("COM1", 4800, kCradleIrAdapter), result::DOCKWELL_NOT_INITIALIZED);
    EXPECT_EQ(b.line.baud(), 4800u);
    b.clock.advance(300ms);
    b.line.runDue();
    EXPECT_TRUE(b.events(CradleEvent::Type::IrProgrammed).empty());
}

// A fixed-rate cradle never answers a version query. The universal handler therefore tries every
// rate, finds nothing, and leaves the port at the target rate with no handshake.
TEST(UniversalSetup, SlimCradleGetsThePlainRateAfterAFullSearch) {
    CradleBench b(cradleOfKind(CradleKind::FixedRate, 115200));
    const Duration start = b.clock.now();
    EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleUniversal), result::OK);

    // Two queries at the current rate and one at each of the eight search rates.
    EXPECT_EQ(b.clock.now() - start, 10 * kQueryTime);
    auto& universal = dynamic_cast<CUniversalCradle&>(*b.link.Handler());
    // Found and Handshake stay false because no Legacy Dockwell answered.
    EXPECT_FALSE(universal.Found());
    EXPECT_FALSE(universal.Handshake());
    EXPECT_EQ(b.line.baud(), 115200u);
    EXPECT_FALSE(b.line.ctsFlow());
    EXPECT_EQ(b.progressTexts(), (std::vector<std::string>{"9600", "19200", "38400", "57600",
                                                           "115200", "4800", "2400", "1200"}));
}

// Here a Legacy Dockwell does answer, at 38400. The universal handler moves it to 57600 and turns
// CTS flow control on.
TEST(UniversalSetup, FindsAndConfiguresALegacyDockwell) {
    CradleBench b(legacyCradle(38400));
    EXPECT_EQ(b.link.SetupPort("COM1", 57600, kCradleUniversal), result::OK);
    auto& universal = dynamic_cast<CUniversalCradle&>(*b.link.Handler());
    EXPECT_TRUE(universal.Found());
    EXPECT_TRUE(universal.Handshake());
    EXPECT_EQ(b.cradle.cradleRate(), 57600);
    EXPECT_TRUE(b.line.ctsFlow());
}

// "USB" is resolved through the fake sysfs tree to the matching ACM device. The fixed-rate handler
// then sets the rate without sending a byte.
TEST(FixedRateSetup, UsbCradleResolvesToItsPortAndIsOpenedOnce) {
    FakeSysfs sys;
    sys.addUsb("ttyACM0", "ZMT", "Veltrix USB Port");
    CradleBench b(cradleOfKind(CradleKind::FixedRate, 115200));
    // The device lookup reads the fake tree.
    b.link.SetSystemRoot(sys.root());

    EXPECT_EQ(b.link.SetupPort("USB", 115200, kCradleUsb), result::OK);
    EXPECT_EQ(b.link.PortName(), "ttyACM0");
    EXPECT_STREQ(b.link.Handler()->ClassName(), "CFixedRateCradle");
    EXPECT_EQ(b.pcData(), Bytes{});  // a fixed-rate cradle is not talked to
    // The same port again is only reconfigured: a reopen would write the event mask anew.
    ASSERT_TRUE(b.lineEventsArmed());
    // Counting event-mask writes shows whether the port was opened again.
    const unsigned maskWrites = b.line.eventMaskWrites();
    EXPECT_EQ(b.link.SetupPort("USB", 57600, kCradleUsb), result::OK);
    EXPECT_EQ(b.line.baud(), 57600u);
    // The count is unchanged after the rate change, so the open port was reconfigured in place.
    EXPECT_EQ(b.line.eventMaskWrites(), maskWrites);
}

// Another CComm holds the port, so opening fails with AccessDenied and LastPort becomes
// kBadPortName. Once the port is free, the same call opens it, because the failed attempt was not
// kept as the current port.
TEST(PortSetup, FailedOpenIsReportedAndRetriedNextTime) {
    CradleBench b(cradleOfKind(CradleKind::FixedRate, 9600));
    CComm other;  // another program holds the port
    other.SetDeviceProvider(&b.line.provider());
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(b.link.SetupPort("COM1", 9600, kCradleSlim), platform::err::AccessDenied);
    EXPECT_EQ(b.link.Handler()->LastPort(), kBadPortName);
    other.Close();
    EXPECT_EQ(b.link.SetupPort("COM1", 9600, kCradleSlim), result::OK);
    EXPECT_EQ(b.link.Handler()->LastPort(), "COM1");
}

// The cradle sits at 1200, late in the search order, so a stop or abort requested at 38400 arrives
// while the search is still running.
TEST(PortSetup, StopOrAbortBetweenSearchRatesEndsTheSearch) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        CradleBench b(legacyCradle(1200));
        std::size_t sentAtRequest = 0;
        // The search announces each rate just before it moves the port there.
        b.sink.watch([&](const WindowMessage& m) {
            // Only the 38400 progress text makes the request; every other message passes.
            if (m.wParam != kProgressText || m.text != "38400") return;
            sentAtRequest = b.pcData().size();
            abort ? b.link.RequestAbort() : b.link.RequestStop();
        });
        EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleLegacySingle), result::SEARCH_ABORTED);
        // The byte count stays where it was at the request: the search checks for a stop after
        // moving the port and before querying.
        EXPECT_EQ(b.pcData().size(), sentAtRequest);  // nothing sent at 38400
        // The port has already moved to 38400 when the search ends.
        EXPECT_EQ(b.line.baud(), 38400u);
        EXPECT_EQ(b.statusIds().back(), ids::IDS_ABORTED_BY_USER);
        EXPECT_TRUE(b.logged("Aborted by user"));
        EXPECT_EQ(b.link.GetStatusWord(), result::SEARCH_ABORTED);
    }
}

// With CTS handshake on and CTS lost, writes are held. The set-up takes the resulting transmit
// time-out as no cradle at the port, and sends nothing.
TEST(PortSetup, WriteHeldByCtsIsReadAsNoCradle) {
    CradleBench b(cradleOfKind(CradleKind::FixedRate, 57600));
    // A fixed-rate cradle with the universal handler ends in success without handshake, so
    // handshake can then be turned on by hand.
    ASSERT_EQ(b.link.SetupPort("COM1", 57600, kCradleUniversal), result::OK);
    // The sender switched handshake on after CTS changes; then the cable lost CTS.
    ASSERT_TRUE(b.link.SetCtsHandshake(1));
    b.cradle.setBrokenCable(true);
    const std::size_t sent = b.pcData().size();

    EXPECT_EQ(b.link.SetupPort("COM1", 57600, kCradleUniversal), result::DOCKWELL_NOT_AT_PORT);
    EXPECT_EQ(b.pcData().size(), sent);
    // GetErrorKind keeps the transmit time-out that ended the write.
    EXPECT_EQ(b.link.GetErrorKind(), EXC_XMIT_TIMEOUT);
    EXPECT_EQ(b.statusIds().back(), ids::IDS_NO_DOCKWELL_AT_PORT);
    EXPECT_TRUE(b.logged("Aborted due to CTS off"));
    EXPECT_EQ(b.link.GetStatusWord(), result::DOCKWELL_NOT_AT_PORT);
}

// On the real clock the stop comes from another thread during a real pacing pause. That pause must
// end early, or the test would wait through the whole search.
TEST(PortSetup, StopDuringAPacingPauseEndsItOnTheSystemClock) {
    CradleBench b(cradleOfKind(CradleKind::None), &platform::systemClock());
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        b.link.RequestStop();
    });
    EXPECT_EQ(b.link.SetupPort("COM1", 115200, kCradleLegacySingle), result::SEARCH_ABORTED);
    stopper.join();
    // The search was still at its first queries at the start rate when the stop arrived.
    EXPECT_EQ(b.line.baud(), 115200u);  // still at the first queries
}

// CheckCtsChange returns the result it was given when no CTS event was seen since the job started.
// Under the universal handler it also returns it unchanged, and only logs the change.
TEST(CtsChange, ResultStandsWithoutCtsEventsOrWithALegacyFamilyHandler) {
    {
        SCOPED_TRACE("no CTS event since the job started");
        CradleBench b(legacyCradle(19200));
        ASSERT_EQ(b.link.SetupPort("COM1", 115200, kCradleSlim), result::OK);
        // ResetStop also clears the CTS and DSR change flags, so events from the set-up are
        // forgotten.
        b.link.ResetStop();
        EXPECT_EQ(b.link.CheckCtsChange(result::NOT_TRANSFERRED), result::NOT_TRANSFERRED);
        // Nothing is sent when there is no change to react to.
        EXPECT_EQ(b.pcData(), Bytes{});
    }
    {
        SCOPED_TRACE("universal handler");
        CradleBench b(cradleOfKind(CradleKind::FixedRate, 9600));
        ASSERT_EQ(b.link.SetupPort("COM1", 9600, kCradleUniversal), result::OK);
        b.link.ResetStop();
        ASSERT_TRUE(b.lineEventsArmed());
        const std::size_t sent = b.pcData().size();
        b.cradle.setDocked(false);  // the Slim cradle drops CTS with the terminal
        // The line-event thread sets the flag, so it is polled rather than read once.
        ASSERT_TRUE(CradleBench::eventually([&] { return b.link.CtsChanged(); }));
        EXPECT_EQ(b.link.CheckCtsChange(result::NOT_TRANSFERRED), result::NOT_TRANSFERRED);
        EXPECT_EQ(b.pcData().size(), sent);
        EXPECT_TRUE(b.logged("A CTS change was found. Does Dockwell need RTS/CTS?"));
    }
}

// Under a fixed-rate handler, a CTS change starts a search for a Legacy Dockwell. If one answers,
// the handler is replaced and the caller is told to try again.
TEST(CtsChange, FixedRateHandlerLooksForALegacyDockwell) {
    {
        SCOPED_TRACE("a Legacy Dockwell answers at 19200");
        CradleBench b(legacyCradle(19200));
        ASSERT_EQ(b.link.SetupPort("COM1", 115200, kCradleSlim), result::OK);
        b.link.ResetStop();
        ASSERT_TRUE(b.lineEventsArmed());
        // Breaking and restoring the cable makes one CTS off-on change, while the cradle stays a
        // Legacy Dockwell at 19200.
        b.cradle.setBrokenCable(true);  // CTS goes off and on again
        b.cradle.setBrokenCable(false);
        ASSERT_TRUE(CradleBench::eventually([&] { return b.link.CtsChanged(); }));

        // The link now holds a legacy handler, with the cradle's rate and CTS flow control on.
        EXPECT_EQ(b.link.CheckCtsChange(result::NOT_TRANSFERRED), result::RECONFIGURED_TRY_AGAIN);
        EXPECT_STREQ(b.link.Handler()->ClassName(), "CLegacyCradle");
        EXPECT_EQ(b.link.Handler()->Kind(), kCradleLegacySingle);
        EXPECT_EQ(b.line.baud(), 19200u);
        EXPECT_TRUE(b.line.ctsFlow());
        EXPECT_TRUE(b.logged("Found a Legacy Dockwell at  19200"));
    }
    {
        SCOPED_TRACE("no Legacy Dockwell");
        CradleBench b(cradleOfKind(CradleKind::FixedRate, 9600));
        ASSERT_EQ(b.link.SetupPort("COM1", 9600, kCradleVehicle), result::OK);
        b.link.ResetStop();
        ASSERT_TRUE(b.lineEventsArmed());
        b.cradle.setDocked(false);
        ASSERT_TRUE(CradleBench::eventually([&] { return b.link.CtsChanged(); }));

        // With nothing found, the handler and its kind stay as they were, and the result says the
        // settings are wrong.
        EXPECT_EQ(b.link.CheckCtsChange(result::NOT_TRANSFERRED), result::DOCKWELL_SETTINGS_WRONG);
        EXPECT_STREQ(b.link.Handler()->ClassName(), "CFixedRateCradle");
        EXPECT_EQ(b.link.Handler()->Kind(), kCradleVehicle);
        EXPECT_TRUE(b.logged("Did not find a Legacy Dockwell"));
    }
}

// The line-event thread reports docking changes through DSR, CTS changes only after a cradle
// result, and received bytes.
TEST(LineEvents, DockingCtsAndReceiveNotices) {
    CradleBench b(cradleOfKind(CradleKind::FixedRate, 9600));
    ASSERT_EQ(b.link.SetupPort("COM1", 9600, kCradleSlim), result::OK);
    b.link.ResetStop();
    ASSERT_TRUE(b.lineEventsArmed());

    // The terminal leaves the cradle: the line-event thread reports it.
    b.cradle.setDocked(false);
    // DsrChanged is set first; the DSR message with wParam 0 may follow later, so it is waited for
    // separately.
    ASSERT_TRUE(CradleBench::eventually([&] { return b.link.DsrChanged(); }));
    ASSERT_TRUE(CradleBench::eventually([&] {
        const auto dsr = b.messages(WM_XFER_DSR);
        return !dsr.empty() && dsr.back().wParam == 0;
    }));
    EXPECT_FALSE(b.link.DsrOn());
    b.cradle.setDocked(true);
    ASSERT_TRUE(CradleBench::eventually([&] { return b.link.DsrOn(); }));

    // CTS coming on is announced only after a set-up that ended with a cradle result.
    const auto ctsNotices = [&] { return b.messages(WM_XFER_CTS).size(); };
    EXPECT_EQ(ctsNotices(), 0u);
    // With a cradle result as the status word, the CTS event posts MS_CTS_ON.
    b.link.SetStatusWord(result::DOCKWELL_NOT_AT_PORT);
    b.link.OnCommEvent(EV_CTS);
    EXPECT_EQ(ctsNotices(), 1u);
    EXPECT_EQ(b.messages(WM_XFER_CTS).at(0).wParam, MS_CTS_ON);
    b.link.SetStatusWord(result::NOT_TRANSFERRED);
    // With a non-cradle result, the same event posts nothing.
    b.link.OnCommEvent(EV_CTS);
    EXPECT_EQ(ctsNotices(), 1u);

    b.cradle.terminalWrite(bytes("hello"));
    // Bytes the terminal writes reach the sink as a received notice.
    EXPECT_TRUE(CradleBench::eventually([&] { return !b.messages(WM_XFER_RECEIVED).empty(); }));

    // ResetStop clears both change flags.
    b.link.ResetStop();
    EXPECT_FALSE(b.link.CtsChanged());
    EXPECT_FALSE(b.link.DsrChanged());
}

TEST(LegacySetup, LostAfterTheRateChangeIsNotNotFound) {
    // Found at one rate and silent at the target after the rate command: "lost" (4800 has
    // no rate code; the cradle stays where it is). The check for a switch set to fixed
    // belongs to a cradle found at 9600 only: one found at another rate leaves the port at
    // the target rate.
    const struct {
        const char* what;
        emu::CradleConfig config;
        XferResult result;
        unsigned status;
        const char* line;
    } cases[] = {
        {"found at 19200, not at the target", legacyCradle(19200), result::DOCKWELL_LOST,
         ids::IDS_DOCKWELL_LOST, "Lost Legacy-Dockwell at:  4800"},
        {"nothing answers", cradleOfKind(CradleKind::None), result::DOCKWELL_NOT_FOUND,
         ids::IDS_DOCKWELL_NOT_FOUND, "Legacy-Dockwell not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CradleBench b(c.config);
        // 4800 has no rate code, so the cradle at 19200 keeps its rate. The confirming query at
        // 4800 then goes unanswered, and the cradle counts as lost.
        EXPECT_EQ(b.link.SetupPort("COM1", 4800, kCradleLegacySingle), c.result);
        EXPECT_EQ(b.statusIds().back(), c.status);
        EXPECT_TRUE(b.logged(c.line));
        EXPECT_FALSE(b.logged("Legacy-Dockwell config switch set to fixed"));
        if (c.result == result::DOCKWELL_LOST) {
            EXPECT_TRUE(b.logged("Found Legacy-Dockwell at:  19200"));
            EXPECT_EQ(b.line.baud(), 4800u);  // never moved to 9600 for the fixed check
        }
    }
}
