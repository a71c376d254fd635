/*
 * Checks the system report. OsVersionName turns a version record into a name through a table, and
 * FormatOsVersionText adds the version, build and service pack to that name. FormatModuleLine lays
 * one ModuleFileInfo out in fixed-width columns. WriteModuleReport writes two blocks into the
 * level-2 log file, each under ModuleReportHeader: first the process's loaded modules, then one
 * line per driver name. The ModuleReport fixture sets the time zone to UTC so that the time
 * columns come out the same on every machine, and it reads the _2 file back with its header
 * skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "sendra/log/SystemReport.h"
#include "support/TempDir.h"

using namespace sendra;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(SystemReport, WindowsNameTable) {
    struct Case {
        OsVersionRecord os;
        const char* name;
    };
    const Case cases[] = {
        {{4, 0, 950, "", 0, OS_WIN95_FAMILY}, "Windows 95"},
        {{4, 0, 1080, "", 1, OS_WIN95_FAMILY}, "Windows 95 SP1"},
        {{4, 3, 1214, "", 2, OS_WIN95_FAMILY}, "Windows 95 OSR2"},
        {{4, 10, 1998, "", 0, OS_WIN95_FAMILY}, "Windows 98"},
        {{4, 10, 2182, "", 1, OS_WIN95_FAMILY}, "Windows 98 SP1"},
        {{4, 10, 2222, " A", 0, OS_WIN95_FAMILY}, "Windows 98 Second Edition"},
        {{4, 90, 3000, "", 0, OS_WIN95_FAMILY}, "Windows Millennium Edition"},
        {{4, 10, 2500, "", 0, OS_WIN95_FAMILY}, "Windows ??"},
        {{5, 0, 2195, "", 0, OS_NT_WORKSTATION}, "Windows 2000 Professional"},
        {{4, 0, 1381, "", 0, OS_NT_WORKSTATION}, "Windows NT Workstation"},
        {{5, 0, 2195, "", 0, OS_NT_SERVER}, "Windows 2000 Server (Acting as Standalone Sever)"},
        {{4, 0, 1381, "", 0, OS_NT_SERVER}, "Windows NT Server (Acting as Standalone Sever)"},
        {{5, 0, 2195, "", 0, OS_NT_PDC},
         "Windows 2000 Server (Acting as Primary Domain Controller)"},
        {{4, 0, 1381, "", 0, OS_NT_PDC}, "Windows NT Server (Acting as Primary Domain Controller)"},
        {{5, 0, 2195, "", 0, OS_NT_BDC},
         "Windows 2000 Server (Acting as Backup Domain Controller)"},
        {{4, 0, 1381, "", 0, OS_NT_BDC}, "Windows NT Server (Acting as Backup Domain Controller)"},
        {{3, 0, 0, "", 0, OS_WINCE}, "Windows CE"},
        {{4, 0, 1381, "", 0, OS_NT_TERMINAL_SERVER}, "Windows NT Terminal Server"},
        {{4, 0, 1381, "", 0, OS_NT_ENTERPRISE}, "Windows NT Enterprise Edition"},
        {{3, 10, 0, "Microsoft Windows", 0, OS_WIN32S}, "Unknown OS"},
        {{6, 0, 0, "", 0, 4}, "Unknown OS"},
    };
    for (const auto& c : cases) {
        // The streamed kind and build name the failing row, since the loop sets no trace of its
        // own.
        EXPECT_EQ(OsVersionName(c.os), c.name) << c.os.kind << " " << c.os.build;
    }
}

// The minor version is printed with two digits, so 0 becomes "00".
TEST(SystemReport, VersionTextAddsVersionBuildAndServicePack) {
    struct Case {
        OsVersionRecord os;
        const char* text;
    };
    // Traced rows: an empty service-pack text with number 3 adds two blanks and "Service Pack:3",
    // while a non-empty text is copied as it stands after one blank. A build of 0 drops the
    // "Build:" part, as the last two rows show.
    const Case cases[] = {
        {{4, 10, 2222, " A ", 0, OS_WIN95_FAMILY},
         "Windows 98 Second Edition v4.10 Build:2222  A "},
        {{5, 0, 2195, "Service Pack 4", 4, OS_NT_WORKSTATION},
         "Windows 2000 Professional v5.00 Build:2195 Service Pack 4"},
        {{5, 0, 2195, "", 3, OS_NT_WORKSTATION},
         "Windows 2000 Professional v5.00 Build:2195  Service Pack:3"},
        {{4, 0, 1381, "Service Pack 6", 6, OS_NT_SERVER},
         "Windows NT Server (Acting as Standalone Sever) v4.00 Build:1381 Service Pack 6"},
        {{3, 10, 0, "Microsoft Windows", 0, OS_WIN32S}, "Unknown OS v3.10 "},
        {{4, 0, 0, "", 2, OS_NT_WORKSTATION}, "Windows NT Workstation v4.00  Service Pack:2"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatOsVersionText(c.os), c.text);
    // GetOSVersionText reads the running system, which these tests expect to be Linux.
    EXPECT_NE(GetOSVersionText().find("Linux"), std::string::npos);
}

class ModuleReport : public ::testing::Test {
protected:
    // Setting TZ alone does not reach the C library's time-zone state until tzset runs, so both
    // calls are needed before any time is formatted.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    static LogParams params(const TempDir& dir, int maxLevel) {
        LogParams p;
        p.maxLevel = maxLevel;
        p.appName = "sendra";
        p.logDir = dir.path().string();
        return p;
    }
    // The lines of file _2 after its header, without their "[2]" and time stamp.
    static std::vector<std::string> reportLines(const TempDir& dir) {
        std::istringstream in(readFile(dir / "sendra_2.log"));
        std::vector<std::string> lines;
        std::string line;
        // Skips the three header lines the log writes when it opens.
        for (int i = 0; i < 3; ++i) std::getline(in, line);
        while (std::getline(in, line)) {
            EXPECT_EQ(line.substr(0, 4), "[2] ");
            // The first 15 characters are the level tag and the time stamp; a line no longer than
            // that becomes an empty string, so indexes still match the file's report lines.
            lines.push_back(line.size() > 15 ? line.substr(15) : "");
        }
        return lines;
    }
};

TEST_F(ModuleReport, LineColumnsByteForByte) {
    ModuleFileInfo info;
    info.found = true;
    info.name = "libc.so.6";
    info.fullPath = "/usr/lib/x86_64-linux-gnu/libc.so.6";
    info.created = 1700000000;   // 14/11/2023 22:13:20 UTC
    info.modified = 1000000000;  // 09/09/2001 01:46:40 UTC
    info.size = 1922136;
    info.handle = 0x7f1234560000;
    const std::string noVersion = "," + std::string(21, ' ') + ",";  // ", %-20s," of ""
    // The name is padded to 15 columns and followed by a tab. Each time is 19 characters, the
    // first one followed by a blank. An empty version takes 21 blanks between commas, and the size
    // is right-aligned in 9 columns. A path longer than 30 columns is not padded, and the handle
    // comes last in hex.
    EXPECT_EQ(FormatModuleLine(info), "libc.so.6      \t,14/11/2023 22:13:20 ,09/09/2001 01:46:40" +
                                          noVersion +
                                          "  1922136, /usr/lib/x86_64-linux-gnu/libc.so.6\t,"
                                          "0x7f1234560000");

    // An unfound record keeps its defaults: blank time columns of the same width, size 0, the path
    // padded to 30 columns, and the handle shown with at least eight hex digits.
    ModuleFileInfo missing;
    missing.name = "a.so";
    missing.fullPath = "/gone/a.so";
    const std::string noTime(19, ' ');
    EXPECT_EQ(FormatModuleLine(missing), "a.so           \t," + noTime + " ," + noTime + noVersion +
                                             "        0, /gone/a.so                    \t,"
                                             "0x00000000");
}

// With maxLevel 1 the report writes nothing below the file's header.
TEST_F(ModuleReport, NothingBelowLevelTwo) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(params(dir, 1), true));
    WriteModuleReport(log);
    log.Close();
    EXPECT_TRUE(reportLines(dir).empty());
}

// Builds a fake system tree. ftdi_sio has a .ko.xz file and a .mod decoy, cdc-acm lies under
// usb/class, and 8250 exists only as a sys/module directory.
TEST_F(ModuleReport, ModulesThenDriversFoundOrNotFound) {
    TempDir dir, system;
    const auto serial = system / "lib/modules/kernel/drivers/usb/serial";
    const auto usbClass = system / "lib/modules/kernel/drivers/usb/class";
    std::filesystem::create_directories(serial);
    std::filesystem::create_directories(usbClass);
    std::filesystem::create_directories(system / "sys/module/8250/parameters");
    std::filesystem::create_directories(system / "sys/module/ftdi_sio");
    writeFile(serial / "ftdi_sio.ko.xz", std::string(1000, 'x'));
    writeFile(serial / "ftdi_sio.mod", "not a module");
    writeFile(usbClass / "cdc-acm.ko", std::string(2000, 'x'));
    // One line in the /proc/modules layout; its last field becomes the address in the ftdi_sio
    // line.
    writeFile(system / "modules", "ftdi_sio 69632 0 - Live 0xffffffffc0a00000\n");
    writeFile(system / "libone.so", "lib");

    ModuleReportSources sources;
    // The second module's file does not exist, yet its line is still written, and the " (deleted)"
    // suffix stays part of the path.
    sources.modules = {{(system / "libone.so").string(), 0x7f0000001000},
                       {"/nonexistent/libgone.so (deleted)", 0x7f0000009000}};
    sources.kernel.libModules = system / "lib/modules";
    sources.kernel.sysModule = system / "sys/module";
    sources.kernel.procModules = system / "modules";

    CLogSystem log;
    ASSERT_TRUE(log.Open(params(dir, 2), true));
    WriteModuleReport(log, sources);
    log.Close();

    const auto lines = reportLines(dir);
    // The driver lines follow the order of the driver names. A name with no file gives "<name> not
    // found". A module found only under sys/module gets a line without an address.
    const std::vector<std::string> expected = {
        ModuleReportHeader,
        FormatModuleLine(FileInfo((system / "libone.so").string(), 0x7f0000001000)),
        FormatModuleLine(FileInfo("/nonexistent/libgone.so (deleted)", 0x7f0000009000)),
        ModuleReportHeader,
        "usbserial not found",
        FormatModuleLine(FileInfo((serial / "ftdi_sio.ko.xz").string(), 0xffffffffc0a00000)),
        "cp210x not found",
        "pl2303 not found",
        "ch341 not found",
        FormatModuleLine(FileInfo((usbClass / "cdc-acm.ko").string())),
        FormatModuleLine(FileInfo((system / "sys/module/8250").string())),
    };
    EXPECT_EQ(lines, expected);
    // Index 5 is ftdi_sio: its size column shows the 1000 bytes of the .ko.xz file, not the .mod
    // decoy.
    EXPECT_NE(lines[5].find("     1000, "), std::string::npos);
    // Index 10, the 8250 directory, is listed with size 0.
    EXPECT_NE(lines[10].find(",        0, "), std::string::npos);
    EXPECT_NE(lines[2].find(",        0, /nonexistent/libgone.so (deleted)\t,0x7f0000009000"),
              std::string::npos);
}

// Runs against the real process and kernel, so it checks only the shape: the test executable
// log_tests and the C library appear, and the driver block has exactly one line per driver name.
TEST_F(ModuleReport, RealProcessListsItselfAndTheCLibrary) {
    TempDir dir;
    CLogSystem log;
    ASSERT_TRUE(log.Open(params(dir, 2), true));
    WriteModuleReport(log);
    log.Close();
    const auto lines = reportLines(dir);
    ASSERT_GE(lines.size(), 2u + DriverModuleNames().size());
    EXPECT_EQ(lines.front(), ModuleReportHeader);
    const std::string all = readFile(dir / "sendra_2.log");
    EXPECT_NE(all.find("log_tests      \t,"), std::string::npos);
    EXPECT_NE(all.find("/libc.so"), std::string::npos);
    // The driver part: the header, then one line per driver name.
    const auto second = std::find(lines.begin() + 1, lines.end(), ModuleReportHeader);
    ASSERT_NE(second, lines.end());
    // Counts the lines after the second header up to the end.
    EXPECT_EQ(static_cast<std::size_t>(lines.end() - second - 1), DriverModuleNames().size());
}

}  // namespace
