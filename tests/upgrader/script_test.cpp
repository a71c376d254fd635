// The pieces of the wizard's script that stand alone: settings, command line, description
// files and the window placement.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/IniFile.h"
#include "support/TempDir.h"
#include "upgrader/CommandLine.h"
#include "upgrader/Descriptions.h"
#include "upgrader/UpgradeSettings.h"
#include "upgrader/WindowPlacement.h"

using namespace upgrader;

namespace {

TEST(Settings, DefaultsForMissingAndEmptyKeysAndTheLengthLimit) {
    testsupport::TempDir dir;
    platform::IniFile ini(dir / "upgrader.INI");
    // HOME is pinned to a known folder only around the single GetAllAppSettings call, so the
    // default base directory built from it can be compared exactly; it is put back before any
    // expectation can end the test early.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/tech", 1);
    ProgramSettings s = GetAllAppSettings(ini);
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(s.baseinsdir, "/home/tech/veltsys");
    EXPECT_EQ(s.utildir, "utils");
    EXPECT_EQ(s.xferdir, "utils/xfer");
    EXPECT_EQ(s.comm, "sendra");
    EXPECT_EQ(s.docktune, "docktune");
    EXPECT_EQ(s.baud, "57600");
    EXPECT_EQ(s.commPort, "1");
    EXPECT_EQ(s.title, "Veltrix Upgrade Wizzard");
    EXPECT_EQ(s.bootldrf1, "burn.com");
    EXPECT_EQ(s.romdir, "romimage");
    EXPECT_EQ(s.stackdir, "");
    EXPECT_FALSE(s.debugMode);
    EXPECT_EQ(s.stepCount(), 1);
    // With no key in section Descriptions, the name is made from the step number and the letter:
    // step 3 with 'd' gives step3d.dat. A dstep3d key, written further down, replaces it.
    EXPECT_EQ(DescriptionFileName(ini, 3, 'd'), "step3d.dat");
    EXPECT_EQ(ProductName(ini, 7), "Non-Scanning Alphanumeric Veltrix");

    ini.writeString("program", "UTILDIR", "");  // present but empty: the default
    // A 300-character title is cut to its first 255 characters when the settings are read.
    ini.writeString("Program", "title", std::string(300, 't'));
    ini.writeString("Descriptions", "dstep3d", "other.txt");
    s = GetAllAppSettings(ini);
    EXPECT_EQ(s.utildir, "utils");
    EXPECT_EQ(s.title, std::string(255, 't'));
    EXPECT_EQ(DescriptionFileName(ini, 3, 'd'), "other.txt");
}

TEST(Settings, DebugModeIsTheNumberOne) {
    testsupport::TempDir dir;
    platform::IniFile ini(dir / "upgrader.INI");
    // Only a value that reads as the number one turns debug mode on: a trailing blank and a
    // leading zero are accepted, while 2, 0 and a word are not.
    const std::pair<const char*, bool> cases[] = {{"1", true},  {"1 ", true}, {"01", true},
                                                  {"2", false}, {"0", false}, {"yes", false}};
    for (const auto& [value, on] : cases) {
        ini.writeString("Program", "DebugMode", value);
        EXPECT_EQ(GetAllAppSettings(ini).debugMode, on) << value;
    }
}

TEST(CommandLine, SplitsAtBlanksIntoFiftyOneEntries) {
    // Runs of blanks separate tokens and leading or trailing blanks make none; quotes do not
    // group, so "a b" becomes two tokens that keep their quote marks. An entry past the last token
    // is an empty string.
    auto t = ParseCommandLine("   -d    safe  \"a b\"  ");
    EXPECT_EQ(t[0], "-d");
    EXPECT_EQ(t[1], "safe");
    EXPECT_EQ(t[2], "\"a");
    EXPECT_EQ(t[3], "b\"");
    EXPECT_EQ(t[4], "");
    std::string many;
    // Sixty words are more than fifty-one entries; the entry at index 50 still holds the
    // fifty-first word, w50.
    for (int i = 0; i < 60; ++i) many += "w" + std::to_string(i) + " ";
    t = ParseCommandLine(many);
    EXPECT_EQ(t[50], "w50");
    // The first argument, the program's own name, is dropped and the rest are joined with single
    // blanks.
    EXPECT_EQ(CommandLineOf({"upgrader", "-d", "-s"}), "-d -s");
}

TEST(CommandLine, RecognisesTheRequestsInTheirSpellings) {
    struct Case {
        const char* line;
        bool imode, debug, safe;
    };
    // A switch must be a whole token: all lower or all upper case, as in -d/-S or debug/SAFE,
    // while mixed case Imode and the glued -dx match nothing. Its position among other tokens does
    // not matter.
    const Case cases[] = {
        {"-i", true, false, false},
        {"IMODE", true, false, false},
        {"Imode", false, false, false},
        {"-d -S", false, true, true},
        {"debug SAFE", false, true, true},
        {"DEBUG", false, true, false},
        {"-dx", false, false, false},
        // On Linux "/" starts a path, never a switch.
        {"/i /d /s", false, false, false},
        {"x y z -s", false, false, true},
    };
    for (const auto& c : cases) {
        const auto r = ScanCommandLine(ParseCommandLine(c.line));
        EXPECT_EQ(r.imode, c.imode) << c.line;
        EXPECT_EQ(r.debug, c.debug) << c.line;
        EXPECT_EQ(r.safe, c.safe) << c.line;
    }
}

TEST(Descriptions, EveryLineEndsInCrLfAndTheBuildLineHasFixedWidths) {
    testsupport::TempDir dir;
    // A lone LF and a lone CR each become CRLF, and a last line without an ending gets one, so
    // "a\r\rb\n\n" turns into four CRLF breaks. An empty file stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"one\r\ntwo", "one\r\ntwo\r\n"},
        {"a\r\rb\n\n", "a\r\n\r\nb\r\n\r\n"},
        {"", ""},
    };
    for (const auto& [content, text] : cases) {
        testsupport::writeFile(dir / "d.dat", content);
        EXPECT_EQ(ReadDescriptionFile(dir / "d.dat"), text);
    }
    // A file that is missing gives empty text rather than an error.
    EXPECT_EQ(ReadDescriptionFile(dir / "missing.dat"), "");
    // The three numbers are zero-padded to two, three and three digits: 1, 0, 61 gives 01.000.061.
    EXPECT_EQ(BuildLine(1, 0, 61), "Build 01.000.061");
    EXPECT_EQ(BuildLine(12, 345, 7), "Build 12.345.007");
}

TEST(Placement, FirstStartIsTheDefaultSizeCentredOnTheScreen) {
    testsupport::TempDir dir;
    platform::IniFile ini(dir / "upgrader.INI");
    // An empty settings file gives the default size centred in the given area, with each half
    // taken separately: left = 7680 - 2722.5 = 4957.5 and top = 5760 - 2377.5 = 3382.5, so the
    // position can carry a half.
    auto p = ReadPlacement(ini, "frmMain", 15360, 11520);
    EXPECT_EQ(p.width, 5445);
    EXPECT_EQ(p.height, 4755);
    EXPECT_EQ(p.state, WindowState::Normal);
    ASSERT_TRUE(p.left && p.top);
    EXPECT_DOUBLE_EQ(*p.left, 15360 / 2.0 - 5445 / 2.0);
    EXPECT_DOUBLE_EQ(*p.top, 11520 / 2.0 - 4755 / 2.0);
}

TEST(Placement, NormalCloseStoresTheRectangleAndMaximisedOnlyTheState) {
    testsupport::TempDir dir;
    platform::IniFile ini(dir / "upgrader.INI");
    // A normal close writes Top, Left, Height and Width in that order, then the state as 0.
    WritePlacement(ini, "frmMain", WindowState::Normal, {300, 450, 6000, 5000});
    EXPECT_EQ(testsupport::readFile(dir / "upgrader.INI"),
              "[Position]\nfrmMainTop=450\nfrmMainLeft=300\nfrmMainHeight=5000\nfrmMainWidth=6000\n"
              "frmMainWindowState=0\n");
    // A maximised close rewrites only the state; the rectangle stored by the normal close above,
    // 300, 450 and 6000 wide, is read back unchanged.
    WritePlacement(ini, "frmMain", WindowState::Maximised, {0, 0, 15000, 11000});
    auto p = ReadPlacement(ini, "frmMain", 15360, 11520);
    EXPECT_EQ(p.state, WindowState::Maximised);
    EXPECT_EQ(p.width, 6000);
    EXPECT_EQ(*p.left, 300);
    EXPECT_EQ(*p.top, 450);
    // Maximised without a stored position: no centring.
    platform::IniFile fresh(dir / "fresh.INI");
    fresh.writeString("Position", "frmMainWindowState", "2");
    EXPECT_FALSE(ReadPlacement(fresh, "frmMain", 15360, 11520).left.has_value());
}

}  // namespace

namespace {

// The release folder: beside a program that may keep files there, else in the user's
// configuration, as netsetup keeps its files; finding it creates nothing.
TEST(Settings, ReleaseFolderMovesToTheUserConfigurationBesideAReadOnlyProgram) {
    testsupport::TempDir program;
    testsupport::TempDir config;
    // XDG_CONFIG_HOME is saved so it can be restored, or removed again if it was not set, once the
    // folder has been found.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // A program folder that exists and can be written to is its own release folder.
    EXPECT_EQ(ReleaseFolderFor(program.path()), program.path());
    // Root may write anywhere, so a missing directory stands for a read-only one.
    EXPECT_EQ(ReleaseFolderFor(program / "no-such-bin"), config / "Talvern/upgrader");
    EXPECT_FALSE(std::filesystem::exists(config / "Talvern"));
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
