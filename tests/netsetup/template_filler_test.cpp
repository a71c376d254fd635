// Template filling: which placeholder a line gets, the exact text of each output form, and
// lines that are copied or left out.

#include <gtest/gtest.h>

#include <filesystem>

#include "netsetup/ConfigFiles.h"
#include "netsetup/TemplateFiller.h"
#include "support/TempDir.h"

namespace netsetup {
namespace {

// The padded and quoted forms are followed by exactly these 32 spaces.
const std::string kPad(32, ' ');

// The third rate is a lower-case "on", which is treated as off. A driver of "1" keeps the LEAP and
// WorldMode lines active.
NetSetupValues ciscoValues() {
    NetSetupValues v;
    v.infrastructure = "ON";
    v.ssid = "tsunami";
    v.nodeName = "VX7";
    v.powerSaveMode = "FASTPSP";
    v.maxPowerSaveMode = "OFF";
    v.fragThreshold = "2312";
    v.rtsThreshold = "0";
    v.dataRate = {"ON", "OFF", "on", "ON"};
    v.sleepForDtim = "OFF";
    v.listenTime = "2000";
    v.authType = "WEPOPEN";
    v.leap = "ON";
    v.worldMode = "OFF";
    v.driver = "1";
    return v;
}

// The change function, when set, edits the shared values before the placeholders are built, so one
// case can vary a single field.
struct LineCase {
    const char* name;
    std::string line;
    std::function<void(NetSetupValues&)> change;
    std::optional<std::string> expected;  // nullopt: the line is left out
};

// This makes gtest print the case name instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The table shows the rule for rewritten lines. The key text is written so that it ends where the
// placeholder began, and the byte just before it becomes ' ' or ';'. For example, " DataRate2="
// places its placeholder at 11, and ";DataRate1=" is 11 bytes, so the text starts at 0. Where that
// slot would fall before the line's start, the line is left out.
class CiscoLine : public testing::TestWithParam<LineCase> {};

TEST_P(CiscoLine, IsFilledAsItsPlaceholderSays) {
    NetSetupValues values = ciscoValues();
    if (GetParam().change) GetParam().change(values);
    EXPECT_EQ(FillLine(GetParam().line, CiscoPlaceholders(values)), GetParam().expected);
}

// Quoted values keep the line up to the placeholder and drop what follows it. When two
// placeholders appear, the one earlier in table order is used (Infrastructure before SSID), and
// text before it is kept verbatim. Plain forms have no quotes. Lines without a known placeholder,
// including 8-bit bytes and a stray '%', are copied unchanged. The rates always write the key
// DataRate1, with 0x02, 0x04, 0x0b or 0x16 for slots 1 to 4. A driver other than "1" comments out
// LEAP and WorldMode.
const LineCase kCiscoLines[] = {
    {"Quoted", " SSID=%SSID% ; old", nullptr, " SSID=\"tsunami\"" + kPad},
    {"LowerCasePlaceholder", " ssid=%ssid%", nullptr, " ssid=\"tsunami\"" + kPad},
    {"MixedCasePlaceholder", "x%sSiD%", nullptr, "x\"tsunami\"" + kPad},
    // The first placeholder in table order wins, wherever it stands; the rest goes.
    {"TwoPlaceholdersTableOrder", "%SSID% and %Infrastructure% tail", nullptr,
     "%SSID% and \"ON\"" + kPad},
    {"TwoPlaceholdersRestDropped", "a=%SSID% b=%NodeName%", nullptr, "a=\"tsunami\"" + kPad},
    {"PaddedPlain", " FragThreshold=%FragThreshold%;x", nullptr, " FragThreshold=2312" + kPad},
    {"PaddedEmpty", "ListenDecay=%ListenDecay%", nullptr, "ListenDecay=" + kPad},
    {"NoPlaceholder", ";  comment %unknown% 100%", nullptr, ";  comment %unknown% 100%"},
    {"EightBitBytes", "\xE9t\xE9=\xFF\x80%", nullptr, "\xE9t\xE9=\xFF\x80%"},
    {"EmptyLine", "", nullptr, ""},
    {"NodeNameOneCharacter", " NodeName=%NodeName%", [](auto& v) { v.nodeName = "A"; },
     " NodeName=\"A\"" + kPad},
    {"NodeNameKeepsTemplateSlot", ";NodeName=%NodeName%", [](auto& v) { v.nodeName = "A"; },
     ";NodeName=\"A\"" + kPad},
    {"NodeNameEmptyCommentsOut", "\t NodeName=%NodeName%", [](auto& v) { v.nodeName = ""; },
     "\t;NodeName=\"\"" + kPad},
    {"NodeNameEmptyTooShort", "NodeName=%NodeName%", [](auto& v) { v.nodeName = ""; },
     std::nullopt},
    {"NodeNameFilledShortLineKept", "NodeName=%NodeName%", nullptr, "NodeName=\"VX7\"" + kPad},
    {"RateOn", "  DataRate1=%DataRate1%", nullptr, "  DataRate1=0x02" + kPad},
    {"RateOff", " DataRate2=%DataRate2%", nullptr, ";DataRate1=0x04" + kPad},
    {"RateOnlyUpperCaseOnCounts", " DataRate3=%DataRate3%", nullptr, ";DataRate1=0x0b" + kPad},
    {"RateSlotReplaced", ";DataRate4=%DataRate4%", nullptr, " DataRate1=0x16" + kPad},
    {"RateTooShort", "DataRate1=%DataRate1%", nullptr, std::nullopt},
    {"LeapOn", " LEAP=%LEAP%", nullptr, " LEAP=\"ON\"" + kPad},
    {"LeapBoxCleared", " LEAP=%LEAP%", [](auto& v) { v.driver = "0"; }, ";LEAP=\"ON\"" + kPad},
    {"WorldModeBoxCleared", "x WorldMode=%WorldMode%", [](auto& v) { v.driver = ""; },
     "x;WorldMode=\"OFF\"" + kPad},
    {"LeapTooShort", "LEAP=%LEAP%", nullptr, std::nullopt},
    {"WorldModeTooShort", "WorldMode=%WorldMode%", nullptr, std::nullopt},
};

// Each instance is named by its name field, so a failure reports, for example,
// Table/CiscoLine.IsFilledAsItsPlaceholderSays/RateOff.
INSTANTIATE_TEST_SUITE_P(Table, CiscoLine, testing::ValuesIn(kCiscoLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CiscoLine, AutomaticRateCommentsOutAllFourRates) {
    NetSetupValues values = ciscoValues();
    values.dataRate = {"OFF", "OFF", "OFF", "OFF"};
    // Each line has one leading space, so the slot is at index 0 and each of them takes the ';'.
    const std::string text =
        " DataRate1=%DataRate1%\r\n DataRate2=%DataRate2%\r\n"
        " DataRate3=%DataRate3%\r\n DataRate4=%DataRate4%\r\n";
    EXPECT_EQ(FillTemplateText(text, CiscoPlaceholders(values)),
              ";DataRate1=0x02" + kPad + "\r\n;DataRate1=0x04" + kPad + "\r\n;DataRate1=0x0b" +
                  kPad + "\r\n;DataRate1=0x16" + kPad + "\r\n");
}

// The TCP/IP forms are plain: no quotes and no padding, and the text after the placeholder is
// dropped. The placeholder matches in lower case too. An empty domain leaves an empty line that is
// kept, not dropped.
TEST(TcpIpLine, PlainFormHasNoPaddingAndDropsTheRest) {
    NetSetupValues values;
    values.ipAddress = "10.16.1.10";
    values.dns = "10.0.0.1";
    EXPECT_EQ(FillLine("Address=%IPADDRESS%  ; note", TcpIpPlaceholders(values)),
              "Address=10.16.1.10");
    EXPECT_EQ(FillLine("NameServer=%dns%", TcpIpPlaceholders(values)), "NameServer=10.0.0.1");
    EXPECT_EQ(FillLine("%DOMAIN%", TcpIpPlaceholders(values)), "");
}

// LF, a lone CR and CRLF each end a line, and every output line ends in CRLF, including a final
// line that had no terminator. Blank lines are kept, and an empty template stays empty without an
// added CRLF.
TEST(TemplateText, EndsEveryLineWithCrLfWhateverTheTemplateUsed) {
    NetSetupValues values;
    values.radioDomain = "3";
    const auto list = ProximPlaceholders(values);
    EXPECT_EQ(FillTemplateText("a\r\nD=%RADIODOMAIN%\r\n", list), "a\r\nD=3\r\n");
    EXPECT_EQ(FillTemplateText("a\nb\n", list), "a\r\nb\r\n");
    EXPECT_EQ(FillTemplateText("a\rb", list), "a\r\nb\r\n");
    EXPECT_EQ(FillTemplateText("a\r\n\r\nb", list), "a\r\n\r\nb\r\n");
    EXPECT_EQ(FillTemplateText("", list), "");
}

// A line that is left out takes its line break with it.
TEST(TemplateText, ALeftOutLineLeavesNoGap) {
    NetSetupValues values = ciscoValues();
    EXPECT_EQ(FillTemplateText("a\r\nLEAP=%LEAP%\r\nb\r\n", CiscoPlaceholders(values)),
              "a\r\nb\r\n");
}

// The returned message names both the template and the output, and no output file is created.
TEST(TemplateFile, MissingTemplateWritesNothingAndSaysWhich) {
    testsupport::TempDir dir;
    const auto problem =
        FillTemplateFile(dir / "NET.TPL", dir / "NET.CFG", ProximPlaceholders(NetSetupValues{}));
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("NET.TPL"), std::string::npos) << *problem;
    EXPECT_NE(problem->find("NET.CFG"), std::string::npos) << *problem;
    EXPECT_FALSE(std::filesystem::exists(dir / "NET.CFG"));
}

// The old 5000-byte output is replaced entirely, not overwritten at its start, and the 8-bit byte
// in the template passes through unchanged.
TEST(TemplateFile, ReplacesTheOutputByteForByte) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "NET.TPL", "; \xC4rger\r\nDomain=%RADIODOMAIN%\r\n");
    testsupport::writeFile(dir / "NET.CFG", std::string(5000, 'x'));
    NetSetupValues values;
    values.radioDomain = "15";
    EXPECT_EQ(FillTemplateFile(dir / "NET.TPL", dir / "NET.CFG", ProximPlaceholders(values)),
              std::nullopt);
    EXPECT_EQ(testsupport::readFile(dir / "NET.CFG"), "; \xC4rger\r\nDomain=15\r\n");
}

TEST(TemplateFile, ALinkPlantedInTheFolderIsNeverWrittenThrough) {
    // Another user's links in a shared suite folder: at the name a fixed temporary file
    // would have, and at the output's own name. Your file behind them stays as it is.
    for (const char* planted : {"NET.CFG.new", "NET.CFG"}) {
        testsupport::TempDir dir;
        testsupport::TempDir elsewhere;
        const auto yours = elsewhere / "your-file";
        testsupport::writeFile(yours, "yours\n");
        testsupport::writeFile(dir / "NET.TPL", "Domain=%RADIODOMAIN%\r\n");
        // The link points at a file outside the folder, and that file must come through untouched.
        std::filesystem::create_symlink(yours, dir / planted);
        NetSetupValues values;
        values.radioDomain = "7";
        EXPECT_EQ(FillTemplateFile(dir / "NET.TPL", dir / "NET.CFG", ProximPlaceholders(values)),
                  std::nullopt)
            << planted;
        EXPECT_EQ(testsupport::readFile(yours), "yours\n") << planted;
        // A link at the output's own name is replaced by a regular file rather than followed.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "NET.CFG")) << planted;
        EXPECT_EQ(testsupport::readFile(dir / "NET.CFG"), "Domain=7\r\n") << planted;
        // No temporary file is left beside the output.
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        // The folder holds NET.TPL and NET.CFG. A link planted at NET.CFG.new stays in place,
        // making three entries, while one at NET.CFG is replaced, leaving two.
        EXPECT_EQ(entries, std::string(planted) == "NET.CFG" ? 2 : 3) << planted;
    }
}

// The output's parent folder does not exist, so writing fails, and the message says the file could
// not be written.
TEST(TemplateFile, UnwritableOutputIsReported) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "NET.TPL", "x\r\n");
    const auto problem = FillTemplateFile(dir / "NET.TPL", dir / "missing" / "NET.CFG",
                                          ProximPlaceholders(NetSetupValues{}));
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("could not be written"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace netsetup
