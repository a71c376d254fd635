/*
 * Tests how auto-exec commands are handled. SplitAutoExec divides a command line into program and
 * arguments. PrepareAutoExec fills the <exe>, <p> and <f> placeholders from AutoExecPlaces and
 * builds an argument vector. RunAutoExec starts that vector and waits for it, and AutoExecResult
 * maps the outcome to a result code. The run tests use a small shell script that records the
 * arguments it receives.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "sendra/engine/AutoExecCommand.h"
#include "support/TempDir.h"

using namespace sendra;

TEST(AutoExecCommand, Splitting) {
    struct Case {
        std::string_view command;
        AutoExecCommand split;
    };
    // The program ends at the first space or tab outside double quotes, and the arguments start at
    // the next non-blank character. A quoted part glued to the program stays in the program, and
    // an unterminated quote makes the whole line the program.
    const Case cases[] = {
        {"notepad", {"notepad", ""}},
        {"notepad   ", {"notepad", ""}},
        {"prog.exe \t -a  b", {"prog.exe", "-a  b"}},
        {"prog\targs", {"prog", "args"}},
        {"\"/opt/my tools/conv\" -x <f>", {"\"/opt/my tools/conv\"", "-x <f>"}},
        {"prog\"x y\" a", {"prog\"x y\"", "a"}},
        {"\"/opt/my tools/conv\"", {"\"/opt/my tools/conv\"", ""}},
        {"\"unterminated a b", {"\"unterminated a b", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) {
        const AutoExecCommand split = SplitAutoExec(c.command);
        EXPECT_EQ(split.program, c.split.program) << c.command;
        EXPECT_EQ(split.arguments, c.split.arguments) << c.command;
    }
}

TEST(AutoExecCommand, SubstitutionExamples) {
    struct Case {
        std::string_view command;
        AutoExecPlaces places;
        AutoExecCommand result;
    };
    const AutoExecPlaces xfer{"/opt/veltrix/bin", "/srv/xfer/", "data.txt"};
    // A trailing separator of <p> is dropped before substitution, so <p>/<f> with "/srv/xfer/"
    // gives a single slash, and "/srv/xfer//" shrinks to "/srv/xfer". A quoted <f> still counts as
    // present, so the name is not appended then.
    const Case cases[] = {
        // The program from the suite's own directory, the file by its full path.
        {"<exe>/conv /in <p>/<f>", xfer, {"/opt/veltrix/bin/conv", "/in /srv/xfer/data.txt"}},
        {"<exe>\\conv.exe /in <p>\\<f>",
         {"C:\\VELTRIX", "C:\\XFER\\", "data.txt"},
         {"C:\\VELTRIX\\conv.exe", "/in C:\\XFER\\data.txt"}},
        // Without placeholders the received name is appended.
        {"notepad", xfer, {"notepad", " data.txt"}},
        {"viewer -r", xfer, {"viewer", "-r data.txt"}},
        // Quoted parts are passed literally.
        {"prog.exe \"<f>\"", xfer, {"prog.exe", "\"<f>\""}},
        {"prog.exe \"<p>\" <f>", xfer, {"prog.exe", "\"<p>\" data.txt"}},
        {"\"<exe>/x\" <f>", xfer, {"\"<exe>/x\"", "data.txt"}},
        // An unmatched quote protects nothing.
        {"prog a \"<f>", xfer, {"prog", "a \"data.txt"}},
        {"prog <p>", {"", "/srv/xfer//", "d"}, {"prog", "/srv/xfer"}},
        {"prog <f> <f>", xfer, {"prog", "data.txt data.txt"}},
    };
    for (const auto& c : cases) {
        const AutoExecCommand prepared = PrepareAutoExec(c.command, c.places);
        EXPECT_EQ(prepared.program, c.result.program) << c.command;
        EXPECT_EQ(prepared.arguments, c.result.arguments) << c.command;
    }
}

// Wherever the command places <f>, the received name lands in one argv element, spaces and quotes
// included. A name beginning with '-' that starts an argument on its own gets a "./" prefix.
// Quotes around a placeholder are removed while the placeholder itself stays literal.
TEST(AutoExecCommand, NameFromTheTerminalIsAlwaysExactlyOneArgument) {
    const struct {
        const char* command;
        const char* name;
        std::vector<std::string> argv;
    } cases[] = {
        {"rm", "x --delete", {"rm", "x --delete"}},
        {"conv -i <f>", "a -o evil", {"conv", "-i", "a -o evil"}},
        {"conv -i <f> -o out", "a \"b c\" d", {"conv", "-i", "a \"b c\" d", "-o", "out"}},
        {"conv <p>/<f>", "q\\\" x", {"conv", "/srv/xfer/q\\\" x"}},
        {"conv x<f>y", "\"", {"conv", "x\"y"}},
        {"conv -i <f>", "-rf", {"conv", "-i", "./-rf"}},
        {"conv \"<f>\" <f>", "two words", {"conv", "<f>", "two words"}},
        {"<exe>/conv <f>", "n y", {"/opt/veltrix/conv", "n y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        SCOPED_TRACE(c.name);
        const AutoExecPlaces places{"/opt/veltrix", "/srv/xfer/", c.name};
        EXPECT_EQ(PrepareAutoExec(c.command, places).argv, c.argv);
    }
}

TEST(AutoExecCommand, NameFromTheTerminalNeverBecomesAnOption) {
    // The path has no trailing slash and the name looks like an option. The "./" prefix appears
    // only where the name begins an argument, not after <p>/ or other text.
    const AutoExecPlaces places{"/opt", "/srv/xfer", "-rf"};
    EXPECT_EQ(PrepareAutoExec("rm", places).arguments, " ./-rf");
    EXPECT_EQ(PrepareAutoExec("conv -i <f>", places).arguments, "-i ./-rf");
    EXPECT_EQ(PrepareAutoExec("conv <p>/<f>", places).arguments, "/srv/xfer/-rf");
    EXPECT_EQ(PrepareAutoExec("conv x<f>", places).arguments, "x-rf");
}

namespace {

// A program that records its arguments, one a line, next to itself and exits with `code`.
std::filesystem::path recorder(const testsupport::TempDir& dir, int code) {
    const auto script = dir / "record";
    testsupport::writeFile(script,
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit " +
                               std::to_string(code) + "\n");
    // Permissions are replaced with owner read, write and execute, so RunAutoExec can start the
    // script directly.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

}  // namespace

TEST(AutoExecRun, RunsWithoutShellAndWaits) {
    testsupport::TempDir dir;
    recorder(dir, 0);
    // <exe> points at the temporary directory holding the recorder, while the path and name are
    // only text substituted into the arguments.
    const AutoExecPlaces places{dir.path().string(), "/srv/xfer/", "data.txt"};
    const AutoExecRun run =
        RunAutoExec(PrepareAutoExec("<exe>/record /in <p>/<f> \"a b\" $HOME;x", places));
    EXPECT_EQ(run.startError, 0u);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AutoExecResult(run), result::OK);
    // Waited for: the arguments are there; no shell expanded or split anything.
    EXPECT_EQ(testsupport::readFile(dir / "args"), "/in\n/srv/xfer/data.txt\na b\n$HOME;x\n");

    // With an empty path and a name holding quotes and spaces, the name still arrives as one
    // argument between -i and -x.
    RunAutoExec(PrepareAutoExec("<exe>/record -i <f> -x", {dir.path().string(), "", "a \"b\" c"}));
    EXPECT_EQ(testsupport::readFile(dir / "args"), "-i\na \"b\" c\n-x\n");
}

TEST(AutoExecRun, ExitCodeThreeLetsTheJobContinue) {
    testsupport::TempDir dir;
    recorder(dir, 3);
    const AutoExecRun run =
        RunAutoExec(PrepareAutoExec("<exe>/record", {dir.path().string(), "", "-x.txt"}));
    EXPECT_EQ(run.exitCode, 3);
    // AutoExecResult treats exit code 3 as success. The command has no placeholder, so the name is
    // appended, and it gets the ./ prefix because it starts with '-'.
    EXPECT_EQ(AutoExecResult(run), result::OK);
    EXPECT_EQ(testsupport::readFile(dir / "args"), "./-x.txt\n");
}

TEST(AutoExecRun, StartFailures) {
    testsupport::TempDir dir;
    // The file is created as data without execute permission, so starting it fails with
    // AccessDenied rather than FileNotFound.
    testsupport::writeFile(dir / "notexec", "data");
    const AutoExecPlaces places{dir.path().string(), "", "f"};
    const AutoExecRun missing = RunAutoExec(PrepareAutoExec("<exe>/missing", places));
    EXPECT_EQ(missing.startError, platform::err::FileNotFound);
    EXPECT_EQ(AutoExecResult(missing), result::AUTOEXEC_NOT_FOUND);
    // A bare program name that resolves to nothing maps to the same result as a missing path.
    EXPECT_EQ(AutoExecResult(RunAutoExec(PrepareAutoExec("veltrix-no-such-program-here", places))),
              result::AUTOEXEC_NOT_FOUND);
    const AutoExecRun denied = RunAutoExec(PrepareAutoExec("<exe>/notexec", places));
    EXPECT_EQ(denied.startError, platform::err::AccessDenied);
    EXPECT_EQ(AutoExecResult(denied), result::AUTOEXEC_NOT_RUN);
}
