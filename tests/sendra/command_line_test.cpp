/*
 * Tests the command-line parser and the path helpers it uses. Each test builds a
 * CSendraCommandLineInfo from a Context (argv0, program directory, current directory, path style)
 * and calls ParseCommandLine with an argument vector. It then reads the public fields, the
 * resolved files list and the notTaken messages. The free functions ParseCommandLineNumber,
 * NormalizePath, IsStartedAsSendra and FileTitleOf are checked on their own with tables of input
 * and expected output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sendra/PathRules.h"
#include "sendra/SendraCommandLineInfo.h"

using sendra::CSendraCommandLineInfo;
using Info = CSendraCommandLineInfo;

namespace {

// Context fields in order: argv0, the program directory with its trailing separator, the current
// directory, the path style. The default argv0 has the file title "sendra", which is why
// startedAsSendra holds in InitialValues.
Info::Context posixContext(const std::string& argv0 = "/opt/veltrix/sendra") {
    return {argv0, "/opt/veltrix/", "/home/user/work", platform::kPosixStyle};
}

// One row of a table: the arguments to parse and a check run on the Info they produce, so one loop
// covers every switch.
struct Case {
    std::vector<std::string> args;
    std::function<void(const Info&)> check;
};

// Paths come back in the order the list keeps them, with duplicates already dropped, so
// comparisons see both order and de-duplication.
std::vector<std::string> files(const Info& info) {
    return info.files.Paths();
}

}  // namespace

// Values before any parse. The -1 and -2 entries are values a switch replaces only when it gives
// one; for example a bare -L moves logLevel to -1, while -Llogs leaves it at -2.
TEST(CommandLine, InitialValues) {
    const Info info(posixContext());
    EXPECT_TRUE(info.files.IsEmpty());
    EXPECT_EQ(info.currentDirectory, "/home/user/work");
    EXPECT_EQ(info.baudRate, 0);
    EXPECT_EQ(info.continuousTimeout, -1);
    EXPECT_EQ(info.singleReceiveTimeout, -1);
    EXPECT_EQ(info.cradleType, -1);
    EXPECT_EQ(info.reservedValue, 0);
    EXPECT_EQ(info.logLevel, -2);
    EXPECT_TRUE(info.loggingEnabled);
    EXPECT_EQ(info.protocol, -1);
    EXPECT_TRUE(info.startedAsSendra);
    // Placement defaults: length 44, no flags, both points at -1,-1 and an empty normal rectangle
    // at -1,-1. A -wp switch fills only the normal position's left and top and the show state.
    const sendra::WindowPlacement& wp = info.windowPlacement;
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(wp.flags, 0u);
    EXPECT_EQ(wp.showState, 11u);
    EXPECT_EQ(wp.minPosition, (sendra::WindowPoint{-1, -1}));
    EXPECT_EQ(wp.maxPosition, (sendra::WindowPoint{-1, -1}));
    EXPECT_EQ(wp.normalPosition, (sendra::WindowRect{-1, -1, 0, 0}));
}

// Each case runs as "sendra" from /opt/veltrix with /home/user/work as current directory.
TEST(CommandLine, SwitchTable) {
    // Each row is parsed into a fresh Info by the loop at the end, so no state passes from one row
    // to the next.
    const std::vector<Case> cases = {
        // First row in table order wins, not the longest: "-ddesk" is "dde" with "sk".
        {{"-ddesk"},
         [](const Info& i) {
             // The attached "sk" is not read as a directory, and no file is added either.
             EXPECT_EQ(i.transferDirectory, "");
             EXPECT_TRUE(i.files.IsEmpty());
         }},
        {{"-d", "desk"},
         [](const Info& i) { EXPECT_EQ(i.transferDirectory, "/home/user/work/desk"); }},
        {{"-d"}, [](const Info& i) { EXPECT_EQ(i.transferDirectory, "/home/user/work"); }},
        {{"-D/data/x"},
         [](const Info& i) {
             // An absolute value is kept as given, not joined to the current directory; the
             // capital D also sets the no-create flag.
             EXPECT_EQ(i.transferDirectory, "/data/x");
             EXPECT_TRUE(i.doNotCreateTransferDirectory);
         }},
        // "-auto" is the row "a" with "uto", which reads as 0.
        {{"-auto"},
         [](const Info& i) {
             // "uto" reads as 0 through ParseCommandLineNumber (see the Numbers test). Lowercase a
             // also sets noOverwriteWarning, which capital A leaves off.
             EXPECT_TRUE(i.receiveContinuously);
             EXPECT_EQ(i.continuousTimeout, 0);
             EXPECT_TRUE(i.noOverwriteWarning);
         }},
        {{"-A30"},
         [](const Info& i) {
             EXPECT_TRUE(i.receiveContinuously);
             EXPECT_EQ(i.continuousTimeout, 30);
             EXPECT_FALSE(i.noOverwriteWarning);
         }},
        // "A" clears the pending switch: a following value is a file.
        {{"-A", "30"},
         [](const Info& i) {
             // With nothing attached the timeout stays -1 and "30" becomes a file, resolved
             // against the current directory.
             EXPECT_EQ(i.continuousTimeout, -1);
             EXPECT_EQ(files(i), std::vector<std::string>{"/home/user/work/30"});
         }},
        {{"-b", "19200"},
         [](const Info& i) {
             // Here "b" does leave its switch pending, so the separate "19200" is its value and
             // not a file name.
             EXPECT_EQ(i.baudRate, 19200);
             EXPECT_TRUE(i.files.IsEmpty());
         }},
        {{"-b=19200"}, [](const Info& i) { EXPECT_EQ(i.baudRate, 19200); }},
        {{"-B115200"}, [](const Info& i) { EXPECT_EQ(i.baudRate, 115200); }},
        {{"-b1200"}, [](const Info& i) { EXPECT_EQ(i.baudRate, 0); }},
        {{"-c3"}, [](const Info& i) { EXPECT_EQ(i.portName, "COM3"); }},
        {{"-c", "COM12"}, [](const Info& i) { EXPECT_EQ(i.portName, "COM12"); }},
        {{"-cx"}, [](const Info& i) { EXPECT_EQ(i.portName, ""); }},
        {{"-C/dev/ttyUSB0"}, [](const Info& i) { EXPECT_EQ(i.portName, "/dev/ttyUSB0"); }},
        {{"-yG"}, [](const Info& i) { EXPECT_EQ(i.protocol, sendra::PROTOCOL_YMODEM_G); }},
        {{"-yg"}, [](const Info& i) { EXPECT_EQ(i.protocol, sendra::PROTOCOL_YMODEM_G); }},
        {{"-Ys"}, [](const Info& i) { EXPECT_EQ(i.protocol, sendra::PROTOCOL_YMODEM_SMALL); }},
        {{"-yGG"}, [](const Info& i) { EXPECT_EQ(i.protocol, sendra::PROTOCOL_YMODEM); }},
        {{"-X"}, [](const Info& i) { EXPECT_EQ(i.protocol, sendra::PROTOCOL_XMODEM); }},
        {{"-s"},
         [](const Info& i) {
             // -S6 turns on abort and exit but not configuration, and -s7 turns on all three, so
             // the digit acts as a mask; a bare -s counts as configuration only.
             EXPECT_EQ(i.lockNoConfiguration, 1);
             EXPECT_EQ(i.lockNoAbort, 0);
             EXPECT_EQ(i.lockNoExit, 0);
         }},
        {{"-s7"},
         [](const Info& i) { EXPECT_EQ(i.lockNoConfiguration + i.lockNoAbort + i.lockNoExit, 3); }},
        {{"-S6"},
         [](const Info& i) {
             EXPECT_EQ(i.lockNoConfiguration, 0);
             EXPECT_EQ(i.lockNoAbort, 1);
             EXPECT_EQ(i.lockNoExit, 1);
         }},
        {{"-wp10,20,-1"},
         [](const Info& i) {
             // The third field -1 leaves the default show state and turns stay-on-top on; a real
             // show value such as 3 below replaces the state and leaves stay-on-top off. With only
             // one number (-wp10) nothing is taken and left stays -1.
             EXPECT_EQ(i.windowPlacement.normalPosition.left, 10);
             EXPECT_EQ(i.windowPlacement.normalPosition.top, 20);
             EXPECT_EQ(i.windowPlacement.showState, 11u);
             EXPECT_TRUE(i.placementStayOnTop);
         }},
        {{"-wp", " 5 , 6 , 3"},
         [](const Info& i) {
             // A separate value is taken, and blanks around the numbers are skipped.
             EXPECT_EQ(i.windowPlacement.normalPosition.left, 5);
             EXPECT_EQ(i.windowPlacement.normalPosition.top, 6);
             EXPECT_EQ(i.windowPlacement.showState, 3u);
             EXPECT_FALSE(i.placementStayOnTop);
         }},
        {{"-wp10"}, [](const Info& i) { EXPECT_EQ(i.windowPlacement.normalPosition.left, -1); }},
        {{"-Tiny"}, [](const Info& i) { EXPECT_TRUE(i.tinyWindow); }},
        {{"-tiny", "f.txt"},
         [](const Info& i) {
             // The row matches without regard to case and takes no value, so the next argument is
             // a file.
             EXPECT_TRUE(i.tinyWindow);
             EXPECT_EQ(files(i), std::vector<std::string>{"/home/user/work/f.txt"});
         }},
        {{"-T", "f.txt"},
         [](const Info& i) {
             // "-T" alone is not the tiny row; the window flag stays off and "f.txt" is still a
             // file.
             EXPECT_FALSE(i.tinyWindow);
             EXPECT_EQ(files(i), std::vector<std::string>{"/home/user/work/f.txt"});
         }},
        // "l" does not clear: "-l 3" first switches logging off, then sets the level.
        {{"-l", "3"},
         [](const Info& i) {
             // The log is left off even though a level is set; WhatIsNotTakenIsListed shows the
             // message this form produces.
             EXPECT_EQ(i.logLevel, 3);
             EXPECT_FALSE(i.loggingEnabled);
         }},
        {{"-l4"},
         [](const Info& i) {
             // With the level attached, logging stays on.
             EXPECT_EQ(i.logLevel, 4);
             EXPECT_TRUE(i.loggingEnabled);
         }},
        {{"-L"},
         [](const Info& i) {
             // A bare -L sets level -1 and switches logging off.
             EXPECT_EQ(i.logLevel, -1);
             EXPECT_FALSE(i.loggingEnabled);
         }},
        {{"-Llogs"},
         [](const Info& i) {
             // An attached text is a directory, resolved against the current directory; the level
             // keeps its unset -2.
             EXPECT_EQ(i.logDirectory, "/home/user/work/logs");
             EXPECT_EQ(i.logLevel, -2);
         }},
        {{"-e"},
         [](const Info& i) {
             // A bare -e ends after the job without a suffix. The rows below show that an -i
             // suffix wins over an -e suffix in either order.
             EXPECT_TRUE(i.endAfterJob);
             EXPECT_EQ(i.instanceSuffix, "");
         }},
        {{"-eTwo"}, [](const Info& i) { EXPECT_EQ(i.instanceSuffix, "Two"); }},
        {{"-iOne", "-eTwo"}, [](const Info& i) { EXPECT_EQ(i.instanceSuffix, "One"); }},
        {{"-eTwo", "-iOne"}, [](const Info& i) { EXPECT_EQ(i.instanceSuffix, "One"); }},
        {{"-i", "name"},
         [](const Info& i) {
             // The -i suffix must be attached; a separate word becomes a file, and the suffix
             // stays empty.
             EXPECT_EQ(i.instanceSuffix, "");
             EXPECT_EQ(files(i), std::vector<std::string>{"/home/user/work/name"});
         }},
        {{"-h", "5"}, [](const Info& i) { EXPECT_EQ(i.cradleType, 5); }},
        {{"-h10"}, [](const Info& i) { EXPECT_EQ(i.cradleType, 10); }},
        // The multiple-Dockwell row is listed but cannot be chosen, here as in the sheet.
        {{"-h4"}, [](const Info& i) { EXPECT_EQ(i.cradleType, -1); }},
        {{"-h", "0", "-help"}, [](const Info& i) { EXPECT_EQ(i.cradleType, 0); }},
        {{"-h"}, [](const Info& i) { EXPECT_EQ(i.cradleType, -1); }},
        {{"-r"},
         [](const Info& i) {
             // Bare -r turns automatic execution off. With a value it names the program, resolved
             // against the current directory, and leaves execution on.
             EXPECT_TRUE(i.noAutoExec);
             EXPECT_EQ(i.autoExecProgram, "");
         }},
        {{"-r", "bin/unpack"},
         [](const Info& i) {
             EXPECT_FALSE(i.noAutoExec);
             EXPECT_EQ(i.autoExecProgram, "/home/user/work/bin/unpack");
         }},
        {{"-{"}, [](const Info& i) { EXPECT_EQ(i.reservedValue, 1); }},
        {{"-{", "0x10"}, [](const Info& i) { EXPECT_EQ(i.reservedValue, 16); }},
        {{"-f"},
         [](const Info& i) {
             // -f and -Q mirror -a and -A: both receive once, only lowercase sets
             // noOverwriteWarning, and only -Q's attached number becomes the timeout.
             EXPECT_TRUE(i.receiveOnce);
             EXPECT_TRUE(i.noOverwriteWarning);
             EXPECT_EQ(i.singleReceiveTimeout, -1);
         }},
        {{"-Q15"},
         [](const Info& i) {
             EXPECT_TRUE(i.receiveOnce);
             EXPECT_FALSE(i.noOverwriteWarning);
             EXPECT_EQ(i.singleReceiveTimeout, 15);
         }},
        {{"-Embedding", "-dde", "-Unregserver"},
         [](const Info& i) { EXPECT_TRUE(i.files.IsEmpty()); }},
        // Any switch ends a pending one, also one that matches no row.
        {{"-b", "-zz", "19200"},
         [](const Info& i) {
             // "-zz" ends the pending -b, so the rate stays 0 and "19200" is a file.
             EXPECT_EQ(i.baudRate, 0);
             EXPECT_EQ(files(i), std::vector<std::string>{"/home/user/work/19200"});
         }},
        // On Linux "/" starts a path, never a switch.
        {{"/tmp/a.txt", "../b.txt", "a.txt", "/tmp/a.txt"},
         [](const Info& i) {
             // The absolute path is kept, "../b.txt" is normalized against /home/user/work to
             // /home/user/b.txt, and the second "/tmp/a.txt" is dropped as a duplicate.
             EXPECT_EQ(files(i), (std::vector<std::string>{"/tmp/a.txt", "/home/user/b.txt",
                                                           "/home/user/work/a.txt"}));
         }},
        {{""}, [](const Info& i) { EXPECT_TRUE(i.files.IsEmpty()); }},
    };
    for (const Case& c : cases) {
        std::string line;
        // Brackets around each argument make an empty argument visible in the trace, as "[]".
        for (const auto& a : c.args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        Info info(posixContext());
        info.ParseCommandLine(c.args);
        c.check(info);
    }
}

// The parse keeps its meaning; what it did not take as the user may have meant it is listed,
// one line per argument, for the program to say on standard error.
TEST(CommandLine, WhatIsNotTakenIsListed) {
    // Each row pairs arguments with the exact notTaken lines they must produce, in argument order.
    // The first row uses valid switches only and must produce none.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"-b19200", "-c3", "-h6", "-yG", "-l3", "-wp1,2,3", "-s7", "-A30", "f.txt"}, {}},
        {{"-b", "12345"}, {"-b12345: not a rate; ignored"}},
        {{"-b1200"}, {"-b1200: not a rate; ignored"}},
        {{"-help"}, {"-help: not a cradle type that can be chosen; ignored"}},
        {{"-h", "4"}, {"-h4: not a cradle type that can be chosen; ignored"}},
        {{"-h11"}, {"-h11: not a cradle type that can be chosen; ignored"}},
        {{"-zz", "--verbose"}, {"-zz: not a switch; ignored", "--verbose: not a switch; ignored"}},
        {{"-cx"}, {"-cx: not a port; ignored"}},
        {{"-yQ"}, {"-yQ: not G or S; plain Y-Modem taken"}},
        {{"-wp10"}, {"-wp10: not X,Y[,SHOW]; ignored"}},
        {{"-l9"}, {"-l9: not a log level 0 to 6"}},
        {{"-l", "3"}, {"-l 3: written apart, the log is off; for level 3 write -l3"}},
        {{"-L", "logs"},
         {"-L logs: written apart, the log is off; for a log directory write -Llogs"}},
        {{"/?", "/e", "/b19200"},
         {"/?: switches start with \"-\"; taken as a file name",
          "/e: switches start with \"-\"; taken as a file name",
          "/b19200: switches start with \"-\"; taken as a file name"}},
        // A real absolute path is no Windows switch, however it begins.
        {{"/tmp", "/dev/null", "/data/x"}, {}},
    };
    // Each row again gets its own Info, so notTaken holds only that row's messages.
    for (const auto& [args, expected] : cases) {
        std::string line;
        for (const auto& a : args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        Info info(posixContext());
        info.ParseCommandLine(args);
        EXPECT_EQ(info.notTaken, expected);
    }
}

// An installed copy lives in /usr/bin: "sendra -e report.txt" typed in a home directory
// means the report there, whatever name the program runs under. What a second start hands
// over carries the names as this start resolved them.
TEST(CommandLine, RelativeNamesResolveAgainstTheCurrentDirectoryUnderAnyName) {
    // Three argv0 values: installed, bare, and a different title in another directory. All must
    // give the same result.
    for (const std::string argv0 : {"/usr/bin/sendra", "sendra", "/opt/veltrix/sendra-test"}) {
        SCOPED_TRACE(argv0);
        // The program directory (/usr/bin/) differs from the current directory, so the results
        // show which of the two relative names are resolved against.
        Info info({argv0, "/usr/bin/", "/home/user", platform::kPosixStyle});
        const std::vector<std::string> args = {"-e", "report.txt", "-d", "in", "-Llog",
                                               "/tmp/x.txt", "sub/../y.txt", "-b", "19200"};
        info.ParseCommandLine(args);
        EXPECT_EQ(files(info), (std::vector<std::string>{"/home/user/report.txt", "/tmp/x.txt",
                                                         "/home/user/y.txt"}));
        EXPECT_EQ(info.transferDirectory, "/home/user/in");
        EXPECT_EQ(info.logDirectory, "/home/user/log");
        // Only file arguments are replaced by their resolved forms, and "sub/../y.txt" comes back
        // normalized. Switch values such as "in" and "-Llog" stay as typed, though the parse
        // resolved them.
        EXPECT_EQ(info.WithResolvedFiles(args),
                  (std::vector<std::string>{"-e", "/home/user/report.txt", "-d", "in", "-Llog",
                                            "/tmp/x.txt", "/home/user/y.txt", "-b", "19200"}));
    }
}

// In Windows style "/" starts a switch, and forward slashes become backslashes. Here the relative
// files resolve against the program directory, while the bare /d takes the current directory
// C:\work.
TEST(CommandLine, WindowsFormTakesSlashSwitchesAndDrives) {
    Info info({"C:\\Program Files\\Veltrix\\SENDRA.EXE", "C:\\Program Files\\Veltrix\\", "C:\\work",
               platform::kWindowsStyle});
    // The upper-case title with its .EXE extension still counts as started as sendra.
    EXPECT_TRUE(info.startedAsSendra);
    info.ParseCommandLine({"/b19200", "-c2", "a.txt", "sub/..\\b.txt", "D:\\x.txt", "/d"});
    EXPECT_EQ(info.baudRate, 19200);
    EXPECT_EQ(info.portName, "COM2");
    EXPECT_EQ(info.transferDirectory, "C:\\work");
    EXPECT_EQ(files(info),
              (std::vector<std::string>{"C:\\Program Files\\Veltrix\\a.txt",
                                        "C:\\Program Files\\Veltrix\\b.txt", "D:\\x.txt"}));
}

// Leading blanks are skipped and a 0x prefix reads hex. A leading 0 reads octal, so "09" stops
// after the 0 and gives 0, and trailing text after the digits is ignored. Values past the unsigned
// 32-bit range give -1, while 4294967295 and 2147483648 come back as their 32-bit patterns.
TEST(CommandLine, Numbers) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"42", 42},
        {"  42", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"010", 8},
        {"09", 0},
        {"-1", -1},
        {"-0x10", -16},
        {"uto", 0},
        {"", 0},
        {"12abc", 12},
        {"0x", 0},
        {"+7", 7},
        {"4294967295", -1},
        {"99999999999", -1},
        {"-99999999999", -1},
        {"2147483648", static_cast<int>(0x80000000u)},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(sendra::ParseCommandLineNumber(text), value) << "\"" << text << "\"";
    }
}

// Windows form: slashes become backslashes, and repeated separators and a trailing separator are
// dropped. A ".." at the root stays at the root, and a UNC prefix keeps its two leading
// backslashes. The relative inputs "ab" and ".\x\.." are returned unchanged.
TEST(PathRules, NormalizeWindowsForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:/a/b", "C:\\a\\b"},
        {"C:\\..\\x", "C:\\x"},
        {"C:\\a\\...\\b", "C:\\b"},
        {"C:\\a\\b\\..\\..\\..\\c", "C:\\c"},
        {"\\\\server\\share\\\\x\\\\\\y", "\\\\server\\share\\x\\y"},
        {"C:\\a\\.\\b\\", "C:\\a\\b"},
        {"C:\\a\\b\\...", "C:\\a\\b"},
        {"C:\\dir\\..name\\f", "C:\\dir\\..name\\f"},
        {"C:\\a\\..", "C:"},
        {"ab", "ab"},
        {".\\x\\..", ".\\x\\.."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sendra::NormalizePath(in, platform::kWindowsStyle), out) << in;
    }
}

// POSIX form: "..." and "..b" are ordinary names, and a backslash is an ordinary character. A ".."
// at the root stays at "/", a relative path reduced to nothing becomes ".", and "./x" is kept.
TEST(PathRules, NormalizePosixForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/veltrix/../x.txt", "/opt/x.txt"},
        {"/../../etc", "/etc"},
        {"/a/../../b", "/b"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/..", "/a"},
        {"/a/..", "/"},
        {"/a/.../b", "/a/.../b"},
        {"/a/file.", "/a/file."},
        {"/a/b/.", "/a/b"},
        {"/a/..b/c", "/a/..b/c"},
        {"a/../b", "b"},
        {"a/..", "."},
        {"./x", "./x"},
        {"/", "/"},
        {"/a\\b", "/a\\b"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sendra::NormalizePath(in, platform::kPosixStyle), out) << in;
    }
}

// Only the file title counts, compared without regard to case. A Windows title drops its
// extension; a POSIX title keeps it, so "sendra.old" and "sendra2" do not count.
TEST(PathRules, NamesOfArgv0) {
    using sendra::FileTitleOf;
    using sendra::IsStartedAsSendra;
    EXPECT_TRUE(IsStartedAsSendra("/usr/bin/sendra", platform::kPosixStyle));
    EXPECT_TRUE(IsStartedAsSendra("Sendra", platform::kPosixStyle));
    EXPECT_FALSE(IsStartedAsSendra("/usr/bin/sendra2", platform::kPosixStyle));
    EXPECT_FALSE(IsStartedAsSendra("/opt/sendra/bin/run", platform::kPosixStyle));
    EXPECT_TRUE(IsStartedAsSendra("c:\\tools\\SENDRA.EXE", platform::kWindowsStyle));
    EXPECT_EQ(FileTitleOf("C:\\x\\Sendra.exe", platform::kWindowsStyle), "Sendra");
    EXPECT_EQ(FileTitleOf("/x/sendra.old", platform::kPosixStyle), "sendra.old");
}
