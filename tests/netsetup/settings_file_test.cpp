// "netsetup.ini": defaults of an empty file, the section names, the order of the written
// keys, and window positions.

#include <gtest/gtest.h>

#include "netsetup/SettingsFile.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace netsetup {
namespace {

// The three strings are taken in the order editor, Cisco stack, Proxim stack, as the assertions in
// the first test show.
ProgramDefaults defaults() {
    return {"viewer", "/stacks/STACKCSC.EXE", "/stacks/STACKINS.EXE"};
}

TEST(SettingsFile, EmptyFileGivesTheProgramDefaults) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "netsetup.ini", "");
    SettingsFile file(dir / "netsetup.ini", defaults());

    NetSetupValues cisco;
    cisco.ssid = "stale";
    file.ReadValues(ValuesSection::CiscoProgram, cisco);
    EXPECT_EQ(cisco.ssid, "");
    EXPECT_EQ(cisco.ipAddress, "10.16.1.10");
    EXPECT_EQ(cisco.subNetMask, "255.255.255.0");
    EXPECT_EQ(cisco.autoRate, "");
    EXPECT_EQ(cisco.driver, "");
    EXPECT_EQ(cisco.comm, "");
    EXPECT_EQ(cisco.editor, "viewer");
    EXPECT_EQ(cisco.rfStack, "/stacks/STACKCSC.EXE");

    NetSetupValues proxim;
    file.ReadValues(ValuesSection::ProximProgram, proxim);
    // Only the Proxim program section sets radio domain 0, inactivity 5 seconds and 0 minutes; the
    // Cisco section has no such keys.
    EXPECT_EQ(proxim.radioDomain, "0");
    EXPECT_EQ(proxim.inactSec, "5");
    EXPECT_EQ(proxim.inactMin, "0");
    EXPECT_EQ(proxim.ipAddress, "10.16.1.10");
    EXPECT_EQ(proxim.subNetMask, "255.255.255.0");
    EXPECT_EQ(proxim.rfStack, "/stacks/STACKINS.EXE");
}

// No file is created here, so every read falls back to defaults. The default sections have empty
// defaults even for the address and mask, yet the editor field is not read at all, so "mine"
// survives.
TEST(SettingsFile, DefaultSectionsHaveNoDefaultsAndLeaveTheAdministratorKeysAlone) {
    testsupport::TempDir dir;
    SettingsFile file(dir / "netsetup.ini", defaults());
    for (ValuesSection section : {ValuesSection::CiscoDefault, ValuesSection::ProximDefault}) {
        NetSetupValues v;
        v.ipAddress = "1.2.3.4";
        v.radioDomain = "9";
        v.editor = "mine";
        file.ReadValues(section, v);
        EXPECT_EQ(v.ipAddress, "");
        EXPECT_EQ(v.subNetMask, "");
        EXPECT_EQ(v.editor, "mine");
        // Only ProximDefault is checked for the radio domain, since the Cisco default section is
        // not asserted to touch it.
        if (section == ValuesSection::ProximDefault) {
            EXPECT_EQ(v.radioDomain, "");
        }
    }
}

// The file already holds a [Default] section with RadioDomain=4. Writing ProximDefault goes into
// that same section, so 12 replaces 4 and no second section appears.
TEST(SettingsFile, ProximDefaultsAreWrittenAsDefaultAndReadBackFromOneSection) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "netsetup.ini", "[Default]\r\nRadioDomain=4\r\n");
    SettingsFile file(dir / "netsetup.ini", defaults());
    NetSetupValues v;
    v.radioDomain = "12";
    v.inactSec = "60";
    ASSERT_TRUE(file.WriteValues(ValuesSection::ProximDefault, v));

    platform::IniFile ini(dir / "netsetup.ini");
    // Exactly one name is listed, which proves the write reused the existing section instead of
    // appending a duplicate.
    EXPECT_EQ(ini.sectionNames(), std::vector<std::string>{"Default"});
    NetSetupValues back;
    file.ReadValues(ValuesSection::ProximDefault, back);
    EXPECT_EQ(back.radioDomain, "12");
    EXPECT_EQ(back.inactSec, "60");
}

// The Cisco program values go to the section "cprogram". Comm, Editor and RFStack are set on the
// values but are never written as keys.
TEST(SettingsFile, CiscoKeysAreWrittenInOrderWithDriverLastAndNoAdministratorKeys) {
    testsupport::TempDir dir;
    SettingsFile file(dir / "netsetup.ini", defaults());
    NetSetupValues v;
    v.comm = "sender";
    v.editor = "viewer";
    v.rfStack = "stack";
    v.driver = "1";
    v.autoRate = "True";
    // The four entries map to DataRate1 to DataRate4 in that order.
    v.dataRate = {"ON", "OFF", "ON", "OFF"};
    ASSERT_TRUE(file.WriteValues(ValuesSection::CiscoProgram, v));
    const std::vector<std::string> expected = {"Infrastructure",
                                               "SSID",
                                               "NodeName",
                                               "PowerSaveMode",
                                               "MaxPowerSaveMode",
                                               "FragThreshold",
                                               "RTSThreshold",
                                               "DataRate1",
                                               "DataRate2",
                                               "DataRate3",
                                               "DataRate4",
                                               "SleepForDtim",
                                               "ListenTime",
                                               "ListenDecay",
                                               "FastListenTime",
                                               "FastListenDelay",
                                               "AuthType",
                                               "LEAP",
                                               "WorldMode",
                                               "AutoRate",
                                               "IPAddress",
                                               "SubNetMask",
                                               "Router",
                                               "DNS",
                                               "User",
                                               "HostName",
                                               "Domain",
                                               "SerialNumber",
                                               "AuthenticationKey",
                                               "Driver"};
    // keyNames lists the keys in file order, so this checks the write order as well as which keys
    // were written.
    EXPECT_EQ(platform::IniFile(dir / "netsetup.ini").keyNames("cprogram"), expected);

    NetSetupValues back;
    file.ReadValues(ValuesSection::CiscoProgram, back);
    EXPECT_EQ(back.dataRate, v.dataRate);
    EXPECT_EQ(back.driver, "1");
    EXPECT_EQ(back.autoRate, "True");
    // Comm was set before the write but was not stored, so the read gives its empty default.
    EXPECT_EQ(back.comm, "");
}

// Both the section header and the key differ in case from "cprogram" and "SSID" and still match.
// The value keeps its inner space and "-x" whole.
TEST(SettingsFile, NamesCompareWithoutRegardToCase) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "netsetup.ini",
                           "[CPROGRAM]\r\nssid=plant\r\ncomm=/usr/bin/sender -x\r\n");
    SettingsFile file(dir / "netsetup.ini", defaults());
    NetSetupValues v;
    file.ReadValues(ValuesSection::CiscoProgram, v);
    EXPECT_EQ(v.ssid, "plant");
    EXPECT_EQ(v.comm, "/usr/bin/sender -x");
}

// Writing 600 characters succeeds, but reading gives back only the first 511.
TEST(SettingsFile, LongValuesComeBackCutTo511Characters) {
    testsupport::TempDir dir;
    SettingsFile file(dir / "netsetup.ini", defaults());
    ASSERT_TRUE(file.WriteIniString("cprogram", "SSID", std::string(600, 'a')));
    EXPECT_EQ(file.ReadIniString("cprogram", "SSID", "").size(), 511u);
}

// Positions live in the "Position" section under the form name plus Top, Left, Height and Width,
// written in that order. The arguments come in the same order: top 1500, left 2250.5, height 7200,
// width 9600.
TEST(SettingsFile, PositionsRoundTripAsSingleNumbers) {
    testsupport::TempDir dir;
    SettingsFile file(dir / "netsetup.ini", defaults());
    // Before any write, the missing key reads as no value rather than zero.
    EXPECT_FALSE(file.ReadFormPosition("Form2").top.has_value());
    ASSERT_TRUE(file.WriteFormPosition("Form2", 1500, 2250.5f, 7200, 9600));
    platform::IniFile ini(dir / "netsetup.ini");
    EXPECT_EQ(ini.keyNames("Position"),
              (std::vector<std::string>{"Form2Top", "Form2Left", "Form2Height", "Form2Width"}));
    // A fractional number keeps its decimals, while a whole one is written without a point, as
    // "1500" shows.
    EXPECT_EQ(ini.getString("Position", "Form2Left", "", 512), "2250.5");
    EXPECT_EQ(ini.getString("Position", "Form2Top", "", 512), "1500");
    // The lower-case form name still finds the keys written as "Form2".
    const FormPosition p = file.ReadFormPosition("form2");
    EXPECT_EQ(p.top, 1500.0f);
    EXPECT_EQ(p.left, 2250.5f);
    EXPECT_EQ(p.height, 7200.0f);
    EXPECT_EQ(p.width, 9600.0f);
    // Keys of another form stay absent.
    EXPECT_FALSE(file.ReadFormPosition("Form1").height.has_value());
}

// ReadsAsOne is true only when the text parses to 1: a leading space and trailing junk are
// ignored, so " 1" and "1x" count, while "0", "+15.5" and "-30" do not. ParseSingle gives no value
// for "", "yes" and "nan", but accepts a sign and ignores trailing characters.
TEST(SettingsFile, NumbersAreReadLikeTheOldRuntimeDid) {
    struct Case {
        const char* text;
        bool one;
        std::optional<float> value;
    };
    for (const Case& c : {Case{"1", true, 1.0f}, Case{" 1", true, 1.0f}, Case{"1.0", true, 1.0f},
                          Case{"1x", true, 1.0f}, Case{"0", false, 0.0f}, Case{"", false, {}},
                          Case{"yes", false, {}}, Case{"+15.5", false, 15.5f},
                          Case{"-30", false, -30.0f}, Case{"nan", false, {}}}) {
        // Streaming the text labels any failing case.
        EXPECT_EQ(ReadsAsOne(c.text), c.one) << c.text;
        EXPECT_EQ(ParseSingle(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace netsetup
