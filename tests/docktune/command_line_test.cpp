// The command line, the line settings of the comm control and the forms' small rules.

#include <gtest/gtest.h>

#include "docktune/core/CommControl.h"
#include "docktune/core/CommandLine.h"
#include "docktune/core/FormLayout.h"
#include "docktune/core/FormTimer.h"

using namespace docktune;
using namespace std::chrono_literals;
using Tokens = std::vector<std::string>;

// Only the blank separates tokens. Runs of blanks give no empty token, leading and trailing blanks
// vanish, and a tab stays inside its token.
TEST(DocktuneParseCommandLine, SplitsAtBlanksWithoutEmptyTokens) {
    struct Case {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"/c2 /b57600", {"/c2", "/b57600"}},
        {"/c2  /b57600", {"/c2", "/b57600"}},                       // two blanks: no empty token
        {"   /i    /b115200   /c1   ", {"/i", "/b115200", "/c1"}},  // trimmed
        {"/i", {"/i"}},
        {"", {}},
        {"     ", {}},
        {"a\tb", {"a\tb"}},  // only the blank separates
    };
    for (const Case& c : cases) {
        const TokenList list = ParseCommandLine(c.line);
        EXPECT_EQ(list.tokens, c.tokens) << '"' << c.line << '"';
        EXPECT_TRUE(list.error.empty()) << c.line;
    }
}

// 51 tokens is the limit. A 52nd refuses the whole line: no tokens are returned, and the error
// names the limit.
TEST(DocktuneParseCommandLine, FiftyOneTokensFitAndOneMoreIsRefused) {
    std::string line;
    for (int i = 0; i < 51; ++i) line += "/i ";
    TokenList list = ParseCommandLine(line);
    EXPECT_EQ(list.tokens.size(), 51u);
    EXPECT_TRUE(list.error.empty());

    list = ParseCommandLine(line + "/c1");
    EXPECT_TRUE(list.tokens.empty());  // nothing half done
    EXPECT_NE(list.error.find("more than 51 arguments"), std::string::npos) << list.error;
}

// CanonicalSwitch makes "-" and "/" the same; everything after them must match exactly, so "/C1",
// "/I", "--i" and "i" are not switches. The rate index runs 1200 → 0, 19200 → 4, 115200 → 7. Port
// numbers 5 and 10 give 0, and a rate not in the list or with trailing text, such as 300 or
// "9600x", gives -1.
TEST(DocktuneSwitches, DashAndSlashAreTheSameAndTheRestIsExact) {
    struct Case {
        const char* token;
        int port;
        int rate;
        bool silent;
    } cases[] = {
        {"/c1", 1, -1, false},     {"-c4", 4, -1, false},    {"/c5", 0, -1, false},
        {"/C1", 0, -1, false},     {"/c10", 0, -1, false},   {"/b1200", 0, 0, false},
        {"-b115200", 0, 7, false}, {"/b19200", 0, 4, false}, {"/b300", 0, -1, false},
        {"/b9600x", 0, -1, false}, {"-i", 0, -1, true},      {"/i", 0, -1, true},
        {"/I", 0, -1, false},      {"--i", 0, -1, false},    {"i", 0, -1, false},
    };
    for (const Case& c : cases) {
        const std::string s = CanonicalSwitch(c.token);
        EXPECT_EQ(PortSwitch(s), c.port) << c.token;
        EXPECT_EQ(RateSwitch(s), c.rate) << c.token;
        EXPECT_EQ(IsSilentSwitch(s), c.silent) << c.token;
    }
}

// Digits 1 to 4 pick a port button and other values are kept as a device, so "-c5" becomes COM5
// and "-c=ttyUSB0" drops the "=". Refused: no value, 0, X, 10, COM0, an rfc2217 address without a
// valid port, and control characters.
TEST(DocktunePortSwitch, TakesADeviceAsTheTransferProgramDoesAndRefusesWhatNamesNoPort) {
    struct Case {
        const char* token;
        int number;          // a port button
        const char* device;  // or a device
        bool refused;
    } cases[] = {
        {"-c1", 1, "", false},
        {"/c4", 4, "", false},
        {"-c5", 0, "COM5", false},
        {"-cttyUSB0", 0, "ttyUSB0", false},
        {"-c/dev/ttyUSB0", 0, "/dev/ttyUSB0", false},
        {"/c/dev/serial/by-id/usb-adapter", 0, "/dev/serial/by-id/usb-adapter", false},
        {"-crfc2217://127.0.0.1:7000", 0, "rfc2217://127.0.0.1:7000", false},
        {"-crfc2217://[::1]:7000", 0, "rfc2217://[::1]:7000", false},
        {"-c=ttyUSB0", 0, "ttyUSB0", false},
        {"-cCOM3", 0, "COM3", false},
        {"-c", 0, "", true},
        {"-c0", 0, "", true},
        {"-cX", 0, "", true},
        {"-c10", 0, "", true},
        {"-cCOM0", 0, "", true},
        {"-crfc2217://127.0.0.1", 0, "", true},
        {"-crfc2217://host:99999", 0, "", true},
        {"-cttyUSB\x1b[2J", 0, "", true},  // no control characters in a device name
    };
    for (const Case& c : cases) {
        const std::string token = c.token;
        const std::string device = c.device;
        const PortChoice p = PortSwitchValue(CanonicalSwitch(token));
        EXPECT_TRUE(p.isPortSwitch) << c.token;
        EXPECT_EQ(p.number, c.number) << c.token;
        EXPECT_EQ(p.device, device) << c.token;
        EXPECT_EQ(!p.error.empty(), c.refused) << c.token << ": " << p.error;
        // The program refuses the whole command line, before any window, for such a port.
        const ProgramOptions o = ParseProgramArguments({"-i", "-b57600", token});
        EXPECT_EQ(!o.error.empty(), c.refused) << c.token;
        if (!c.refused) {
            EXPECT_TRUE(o.unknown.empty()) << c.token;
        }
    }
    // Rate and silent switches are not port switches.
    EXPECT_FALSE(PortSwitchValue("/b9600").isPortSwitch);
    EXPECT_FALSE(PortSwitchValue("/i").isPortSwitch);
}

// --port, with its value either separate or after "=", is taken out as the device. The other
// switches are joined back with single blanks, and unrecognised ones land in unknown.
TEST(DocktuneProgramArguments, TakesOutTheProgramOptionsAndKeepsTheSwitches) {
    ProgramOptions o = ParseProgramArguments({"-i", "--port", "/dev/ttyUSB0", "-b9600", "-c2"});
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    EXPECT_EQ(o.commandLine, "-i -b9600 -c2");
    EXPECT_TRUE(o.unknown.empty());
    EXPECT_TRUE(o.error.empty());

    o = ParseProgramArguments({"--port=rfc2217://localhost:4000", "/c1", "-x", "--what"});
    EXPECT_EQ(o.device, "rfc2217://localhost:4000");
    EXPECT_EQ(o.unknown, (Tokens{"-x", "--what"}));

    EXPECT_TRUE(ParseProgramArguments({"--help"}).help);
    EXPECT_TRUE(ParseProgramArguments({"-c1", "--version"}).version);
    // An error comes from --port with no value, an empty value, an address with no host and port,
    // COM0, or 52 tokens.
    EXPECT_FALSE(ParseProgramArguments({"-c1", "--port"}).error.empty());
    EXPECT_FALSE(ParseProgramArguments({"--port="}).error.empty());
    EXPECT_FALSE(ParseProgramArguments({"--port", "rfc2217://nohostport"}).error.empty());
    EXPECT_FALSE(ParseProgramArguments({"--port", "COM0"}).error.empty());
    EXPECT_FALSE(ParseProgramArguments(Tokens(52, "-i")).error.empty());
}

// The form is rate, parity letter in either case, data bits and stop bits: exactly four fields.
TEST(DocktuneLineSettings, ParsesTheControlsSettingsForm) {
    sendra::DCB dcb;
    ASSERT_TRUE(ParseLineSettings("57600,n,8,1", dcb));
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.Parity, sendra::NOPARITY);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, sendra::ONESTOPBIT);
    ASSERT_TRUE(ParseLineSettings("9600,E,7,2", dcb));
    EXPECT_EQ(dcb.Parity, sendra::EVENPARITY);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.StopBits, sendra::TWOSTOPBITS);
    // Refused: too few or too many fields, an unknown parity, a rate of 0 or one that is not a
    // number, 9 data bits and 3 stop bits.
    for (const char* bad : {"", "9600", "9600,n,8", "9600,x,8,1", "0,n,8,1", "9600,n,9,1",
                            "9600,n,8,3", "96OO,n,8,1", "9600,n,8,1,1"})
        EXPECT_FALSE(ParseLineSettings(bad, dcb)) << bad;
}

// Port numbers 1 to 4 map to COMn and /dev/ttyS(n-1); a number outside that range is refused and
// the old one kept. A device takes the port's place until it is cleared.
TEST(DocktuneCommControl, PortNumberMapsToComPortsAndADeviceTakesItsPlace) {
    CommControl comm;
    EXPECT_EQ(comm.PortNumber(), 1);
    EXPECT_EQ(comm.PortName(), "COM1");
    EXPECT_EQ(comm.DevicePath(), "/dev/ttyS0");
    EXPECT_TRUE(comm.SetPortNumber(4));
    EXPECT_EQ(comm.DevicePath(), "/dev/ttyS3");
    EXPECT_FALSE(comm.SetPortNumber(5));
    EXPECT_FALSE(comm.SetPortNumber(0));
    EXPECT_EQ(comm.PortNumber(), 4);
    comm.SetDevice("ttyUSB0");
    EXPECT_EQ(comm.DevicePath(), "/dev/ttyUSB0");
    comm.SetDevice("rfc2217://localhost:4000");
    EXPECT_EQ(comm.PortName(), "rfc2217://localhost:4000");
    comm.SetDevice({});
    EXPECT_EQ(comm.PortName(), "COM4");
    EXPECT_EQ(comm.SetLineSettings("fast"), platform::err::InvalidParameter);
    // A refused setting leaves the default "9600,n,8,1".
    EXPECT_EQ(comm.LineSettings(), "9600,n,8,1");
}

// The timer starts disabled. Once enabled, it fires exactly at its interval, turns itself off and
// stays off.
TEST(DocktuneFormTimer, FiresOnceAfterItsIntervalAndDisablesItself) {
    platform::VirtualClock clock;
    FormTimer timer(clock, 100ms);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    clock.advance(99ms);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Remaining(), 1ms);
    clock.advance(1ms);
    EXPECT_FALSE(timer.Enabled());
    clock.advance(1s);
    EXPECT_FALSE(timer.Enabled());
}

// BuildLabel pads to two, three and three digits. CentredPosition gives (1920 − 420) / 2 = 750 and
// (1080 − 360) / 2 = 360.
TEST(DocktuneFormLayout, VersionLabelAndCentring) {
    EXPECT_EQ(BuildLabel(1, 2, 3), "Build 01.002.003");
    EXPECT_EQ(BuildLabel(12, 345, 67), "Build 12.345.067");
    EXPECT_TRUE(ProgramBuildLabel().starts_with("Build "));
    EXPECT_EQ(ProgramBuildLabel().size(), std::string("Build 00.000.000").size());
    const Point p = CentredPosition(1920, 1080, 420, 360);
    EXPECT_EQ(p.x, 750);
    EXPECT_EQ(p.y, 360);
}
