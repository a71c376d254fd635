#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sendra/log/CLogSystem.h"
#include "support/TempDir.h"

using sendra::CLogSystem;
using sendra::LogParams;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const char* const Time = "<time>";
const char* const Started = "<started>";

// sendra's parameters, with the directory given without its separator.
LogParams sendraParams(const TempDir& dir, int maxLevel) {
    LogParams p;
    p.levelCount = 7;
    p.maxLevel = maxLevel;
    p.fileCount = 4;
    p.sizeLimit = 8 * 1024 * 1024;
    p.headerTitle = "Sendra - 2.10";
    p.appName = "sendra";
    p.logDir = dir.path().string();
    p.osText = "Debian GNU/Linux 12 (bookworm) 6.1.0 x86_64";
    return p;
}

// True when text has the shape of pattern, where '#' stands for a digit.
bool hasShape(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok =
            pattern[i] == '#' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// "%10.3f": right-aligned in ten characters, three decimals.
bool isTimeStamp(std::string_view field) {
    if (field.size() != 10) return false;
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos || field.size() - first < 5) return false;
    std::string pattern(field.size() - first - 4, '#');
    return hasShape(field.substr(first), pattern + ".###");
}

struct StampedLine {
    int level = -1;  // -1: not a time-stamped line
    std::string rest;
};

// "[n] " + time stamp + " " + rest, for levels 1 to 6.
StampedLine splitStamped(const std::string& line) {
    if (line.size() < 15 || line[0] != '[' || line[2] != ']' || line[3] != ' ' || line[1] < '1' ||
        line[1] > '6' || line[14] != ' ' || !isTimeStamp(line.substr(4, 10))) {
        return {};
    }
    return {line[1] - '0', line.substr(15)};
}

// The file with each time stamp and the start time replaced by a marker, after checking
// that they have exactly their format.
std::string normalised(const std::filesystem::path& file) {
    std::istringstream in(readFile(file));
    std::string out, line;
    while (std::getline(in, line)) {
        const StampedLine stamped = splitStamped(line);
        if (stamped.level > 0) {
            line = line.substr(0, 4) + Time + " " + stamped.rest;
        } else if (hasShape(line, "Started at: ####.##.## ##:##:## (GMT)")) {
            line = std::string("Started at: ") + Started;
        }
        out += line + "\n";
    }
    return out;
}

std::string header() {
    return std::string("Sendra - 2.10 Log File\n") +
           "OS Version: Debian GNU/Linux 12 (bookworm) 6.1.0 x86_64\n" + "Started at: " + Started +
           "\n";
}

std::string t() {
    return Time;
}

TEST(LogSystem, DriverFilesMatchTheLineFormatsByteForByte) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
    EXPECT_TRUE(log.IsEnabled());
    EXPECT_EQ(log.GetParams().logDir, dir.path().string() + "/");

    log.LogLine(0, "Sent: /tmp/a.txt (1.25 Seconds)");
    log.LogSerious(0, "Job failed");
    log.LogLine(1, "CSendraDlg::OnAbort");
    log.LogNumber(1, "Changing protocol:", 2);
    log.LogPair(1, "Changing Log: /var/log/ ", 3, 1);
    log.LogSerious(2, "Cannot open port");
    log.LogLine(2, "CPortPP::OnSetActive");
    log.LogLine(3, "Aborted by user");
    log.LogLine(4, "GetInvitationToSend");
    log.LogLine(5, "GOT_OK");
    log.LogByte(6, "SendStart", 0x02);
    log.LogByte(6, "Got:", -1);
    log.LogNumber(3, "Retries", -7);
    log.Close();

    EXPECT_EQ(normalised(dir / "sendra_0.log"), header() + "[0] Sent: /tmp/a.txt (1.25 Seconds)\n" +
                                                    "[0] SERIOUS ERROR: Job failed\n");
    EXPECT_EQ(normalised(dir / "sendra_1.log"),
              header() + "[1] " + t() + " CSendraDlg::OnAbort\n" + "[1] " + t() +
                  " Changing protocol: 2\n" + "[1] " + t() + " Changing Log: /var/log/  3, 1\n");
    EXPECT_EQ(normalised(dir / "sendra_2.log"), header() + "[2] SERIOUS ERROR: Cannot open port\n" +
                                                    "[2] " + t() + " CPortPP::OnSetActive\n");
    EXPECT_EQ(normalised(dir / "sendra_3.log"),
              header() + "[3] " + t() + " Aborted by user\n" + "[4] " + t() +
                  "   GetInvitationToSend\n" + "[5] " + t() + "     GOT_OK\n" + "[6] " + t() +
                  "       SendStart 0x02\n" + "[6] " + t() + "       Got: 0xFFFFFFFF\n" + "[3] " +
                  t() + " Retries -7\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "sendra_4.log"));
}

TEST(LogSystem, HexDumpOfTwentyBytesHasHeaderFullRowAndShortRow) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
    const unsigned char bytes[20] = {'H',  'e',  'l',  'l', 'o', 0x00, 0x01, 0x1F, 0x20, 0x7E,
                                     0x7F, 0x80, 0xFF, 'x', 'y', 'z',  '1',  0x0A, 0x0D, 0x02};
    log.HexDump(bytes, sizeof bytes);
    log.Close();
    const std::string pad = "       ";  // time's blank and six for level 6
    EXPECT_EQ(normalised(dir / "sendra_3.log"),
              header() + "[6] " + t() + pad +
                  " 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF\n" + "[6] " +
                  t() + pad +
                  "48 65 6C 6C 6F 00 01 1F 20 7E 7F 80 FF 78 79 7A    Hello... ~..\xFFxyz\n" +
                  "[6] " + t() + pad + "31 0A 0D 02 " + std::string(36, ' ') + "   1...\n");
}

TEST(LogSystem, LinesAboveTheMaximumLevelAreDropped) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(sendraParams(dir, 1), true));
    log.LogLine(2, "dropped");
    log.LogSerious(2, "dropped");
    log.LogNumber(3, "dropped", 1);
    log.HexDump("abc", 3);
    log.LogLine(1, "kept");
    log.SetMaxLevel(2);  // the configuration sheet changes it while the log runs
    log.LogLine(2, "now kept");
    log.LogLine(-1, "no such level");
    log.LogLine(7, "no such level");
    log.Close();
    EXPECT_EQ(normalised(dir / "sendra_1.log"), header() + "[1] " + t() + " kept\n");
    EXPECT_EQ(normalised(dir / "sendra_2.log"), header() + "[2] " + t() + " now kept\n");
    EXPECT_EQ(normalised(dir / "sendra_3.log"), header());
    EXPECT_EQ(normalised(dir / "sendra_0.log"), header());
}

// One automation call once wrote a 20 MB line. A text is kept up to MaxTextBytes, never
// split inside a character, and says how long it was; shorter texts stay whole.
TEST(LogSystem, OverlongTextIsCutWithAMarker) {
    constexpr std::size_t max = CLogSystem::MaxTextBytes;
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const struct {
        const char* what;
        std::string text;
        std::string kept;  // what the line holds
    } cases[] = {
        {"exactly the limit", std::string(max, 'a'), std::string(max, 'a')},
        {"20 MB", std::string(20'000'000, 'b'),
         std::string(max, 'b') + " [... cut: 20000000 bytes in all]"},
        {"a character across the limit", std::string(max - 1, 'c') + euro,
         std::string(max - 1, 'c') + " [... cut: " + std::to_string(max + 2) + " bytes in all]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CLogSystem log;
        ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
        log.LogLine(0, c.text);
        log.LogSerious(2, c.text);
        log.Close();
        EXPECT_EQ(normalised(dir / "sendra_0.log"), header() + "[0] " + c.kept + "\n");
        EXPECT_EQ(normalised(dir / "sendra_2.log"),
                  header() + "[2] SERIOUS ERROR: " + c.kept + "\n");
    }
}

TEST(LogSystem, EachOpeningRotatesTheBackupsAndTheFifthDropsTheFirstRun) {
    TempDir dir;
    for (int run = 1; run <= 5; ++run) {
        CLogSystem log;
        ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
        log.LogNumber(0, "run", run);
        log.LogNumber(3, "run", run);
    }
    for (const char* stem : {"sendra_0", "sendra_3"}) {
        const auto file = [&](const char* ext) { return dir / (std::string(stem) + ext); };
        EXPECT_NE(readFile(file(".log")).find("run 5\n"), std::string::npos);
        EXPECT_NE(readFile(file(".LB0")).find("run 4\n"), std::string::npos);
        EXPECT_NE(readFile(file(".LB1")).find("run 3\n"), std::string::npos);
        EXPECT_NE(readFile(file(".LB2")).find("run 2\n"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "sendra_0.LB3"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 16);
    EXPECT_EQ(CLogSystem::BackupPath("/a.b/X_0.log", 2), "/a.b/X_0.LB2");
    EXPECT_EQ(CLogSystem::BackupPath("/a.b/X_0", 0), "/a.b/X_0.LB0");
}

// A client or a peer can make the log write without end (3000 calls with a 4 KB path, a
// line toggled for hours): no file grows past the size limit. A line that would take it
// past rotates the file into its backups, as an Open does, and a fresh file with its
// header takes the line; the set stays the file and three backups, the oldest dropped.
TEST(LogSystem, AFileIsRotatedAtTheSizeLimitAndTheSetStaysBounded) {
    TempDir dir;
    LogParams params = sendraParams(dir, 6);
    params.sizeLimit = 4096;
    CLogSystem log;
    ASSERT_TRUE(log.Open(params, true));
    const std::string path(3900, 'p');
    // Each line is about 4 KB: one fits beside the header, the next one rotates.
    for (int call = 1; call <= 12; ++call)
        log.LogNumber(1, "XferDirectory " + path + " call", call);
    log.LogLine(0, "level 0 untouched");
    const auto lineOf = [&](int call) {
        return "[1] " + t() + " XferDirectory " + path + " call " + std::to_string(call) + "\n";
    };
    const struct {
        const char* file;
        int call;
    } expected[] = {
        {"sendra_1.log", 12}, {"sendra_1.LB0", 11}, {"sendra_1.LB1", 10}, {"sendra_1.LB2", 9}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(normalised(dir / e.file), header() + lineOf(e.call));
        EXPECT_LE(std::filesystem::file_size(dir / e.file), 4096u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "sendra_1.LB3"));
    EXPECT_EQ(normalised(dir / "sendra_0.log"), header() + "[0] level 0 untouched\n");

    // Short lines fill a file up to the limit, not beyond; a line longer than the limit
    // still goes whole to a fresh file.
    for (int i = 0; i < 400; ++i) log.LogLine(2, "CPortPP::OnSetActive");
    EXPECT_LE(std::filesystem::file_size(dir / "sendra_2.LB0"), 4096u);
    EXPECT_GT(std::filesystem::file_size(dir / "sendra_2.LB0"), 4096u - 40);
    log.LogLine(2, std::string(6000, 'x'));
    EXPECT_EQ(normalised(dir / "sendra_2.log"),
              header() + "[2] " + t() + " " + std::string(6000, 'x') + "\n");
    log.LogLine(2, "after");
    EXPECT_EQ(normalised(dir / "sendra_2.log"), header() + "[2] " + t() + " after\n");
    // The rotated file is still the writer's own: a second log cannot take it meanwhile.
    CLogSystem second;
    EXPECT_FALSE(second.Open(params, true));
}

TEST(LogSystem, SwitchOffCreatesNoFileAndIgnoresWrites) {
    TempDir dir;
    CLogSystem log;
    EXPECT_TRUE(log.Open(sendraParams(dir, 6), false));
    EXPECT_FALSE(log.IsEnabled());
    log.LogLine(0, "x");
    log.HexDump("x", 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LogSystem, OpenFailsWithoutDirectoryAndWhenAnotherLogHoldsTheFiles) {
    TempDir dir;
    CLogSystem missing;
    LogParams params = sendraParams(dir, 6);
    params.logDir = (dir / "no" / "such").string();
    EXPECT_FALSE(missing.Open(params, true));
    EXPECT_FALSE(missing.IsEnabled());
    EXPECT_EQ(missing.GetOpenError(), platform::err::FileNotFound);

    CLogSystem first;
    ASSERT_TRUE(first.Open(sendraParams(dir, 6), true));
    first.LogLine(0, "first");
    CLogSystem second;
    EXPECT_FALSE(second.Open(sendraParams(dir, 6), true));
    EXPECT_EQ(second.GetOpenError(), platform::err::SharingViolation);
    EXPECT_FALSE(second.IsEnabled());
    // The running log's file was neither moved to a backup nor emptied.
    first.LogLine(0, "still first");
    EXPECT_FALSE(std::filesystem::exists(dir / "sendra_0.LB0"));
    EXPECT_NE(readFile(dir / "sendra_0.log").find("[0] first\n[0] still first\n"),
              std::string::npos);
}

TEST(LogSystem, InstanceSuffixStaysInsideTheLogDirectory) {
    TempDir root;
    const auto logs = root / "run" / "logs";
    // With the suffix taken as a path, sendraX/../../ would lead from the log directory to
    // run/, and what is there would be rotated and replaced.
    std::filesystem::create_directories(logs / "sendraX");
    const auto outside = root / "run" / "escape_0.log";
    testsupport::writeFile(outside, "not a log of ours");
    LogParams params = sendraParams(root, 6);
    params.appName = "sendraX/../../escape";
    params.logDir = logs.string() + "/";
    CLogSystem log;
    ASSERT_TRUE(log.Open(params, true));
    log.LogLine(0, "inside");
    EXPECT_EQ(log.FilePath(0), params.logDir + "sendraX%2F..%2F..%2Fescape_0.log");
    EXPECT_EQ(readFile(outside), "not a log of ours");
    EXPECT_FALSE(std::filesystem::exists(root / "run" / "escape_0.LB0"));
    EXPECT_NE(readFile(log.FilePath(0)).find("[0] inside\n"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs), {}), 5);
}

// A planted link or FIFO in place of a log file: the log opens at once on a regular file of
// its own, the link's target is never created or written, and the files that can hold what
// came over the line (levels 4 to 6: the last file here) are for the user alone.
TEST(LogSystem, PlantedLinksAndFifosAreMovedAsideAndDataFilesArePrivate) {
    TempDir dir;
    TempDir elsewhere;
    const auto target = elsewhere / "victim";
    std::filesystem::create_symlink(target, dir / "sendra_0.log");  // dangling
    std::filesystem::create_symlink(target, dir / "sendra_1.LB0");
    ASSERT_EQ(::mkfifo((dir / "sendra_3.log").c_str(), 0666), 0);
    const mode_t oldMask = ::umask(022);
    CLogSystem log;
    const bool opened = log.Open(sendraParams(dir, 6), true);
    ::umask(oldMask);
    ASSERT_TRUE(opened);
    log.LogLine(0, "zero");
    log.HexDump("secret", 6);
    EXPECT_FALSE(std::filesystem::exists(target));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string path = log.FilePath(i);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, i == 3 ? 0600u : 0644u);
    }
    EXPECT_NE(readFile(log.FilePath(0)).find("[0] zero\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sendra_0.LB0"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "sendra_3.LB0"));
}

TEST(LogSystem, ConcurrentWritersNeverTearLines) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
    constexpr int Threads = 4;
    constexpr int Lines = 400;
    const std::string digits = "0123456789012345";
    std::vector<std::thread> writers;
    for (int w = 0; w < Threads; ++w) {
        writers.emplace_back([&, w] {
            const std::string text(300, static_cast<char>('a' + w));
            for (int i = 0; i < Lines; ++i) {
                log.LogLine(3 + w, text);  // levels 3 to 6 share one file
                if (i % 50 == 0) log.HexDump(digits.data(), digits.size());
            }
        });
    }
    for (auto& w : writers) w.join();
    log.Close();

    const std::string dumpHeader =
        " 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF";
    const std::string dumpRow =
        "30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35    0123456789012345";
    std::istringstream in(readFile(dir / "sendra_3.log"));
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);
    int text = 0, dump = 0;
    while (std::getline(in, line)) {
        const StampedLine stamped = splitStamped(line);
        ASSERT_GE(stamped.level, 3) << line.substr(0, 80);
        const std::size_t indent = 2 * static_cast<std::size_t>(stamped.level - 3);
        ASSERT_EQ(stamped.rest.substr(0, indent), std::string(indent, ' '));
        const std::string body = stamped.rest.substr(indent);
        if (body == dumpHeader || body == dumpRow) {
            EXPECT_EQ(stamped.level, 6);
            ++dump;
        } else {
            ASSERT_EQ(body, std::string(300, static_cast<char>('a' + stamped.level - 3)));
            ++text;
        }
    }
    EXPECT_EQ(text, Threads * Lines);
    EXPECT_EQ(dump, Threads * (Lines / 50) * 2);
}

TEST(LogSystem, FreeFunctionsForwardToTheApplicationLog) {
    TempDir dir;
    sendra::LogLine(0, "nowhere");  // no application log yet: dropped, no crash
    CLogSystem log;
    ASSERT_TRUE(log.Open(sendraParams(dir, 6), true));
    sendra::SetAppLog(&log);
    EXPECT_EQ(&sendra::AppLog(), &log);
    sendra::LogLine(0, "via app");
    sendra::LogNumber(0, "count", 3);
    sendra::SetAppLog(nullptr);
    sendra::LogLine(0, "dropped again");
    EXPECT_FALSE(sendra::AppLog().IsEnabled());
    log.Close();
    EXPECT_EQ(normalised(dir / "sendra_0.log"), header() + "[0] via app\n[0] count 3\n");
}

}  // namespace
