#include <gtest/gtest.h>

#include "sendra/engine/AutoExecCommand.h"

using namespace sendra;

TEST(AutoExecCommand, Splitting) {
    struct Case {
        std::string_view command;
        AutoExecCommand split;
    };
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
    for (const auto& c : cases) EXPECT_EQ(SplitAutoExec(c.command), c.split) << c.command;
}

TEST(AutoExecCommand, SubstitutionExamples) {
    struct Case {
        std::string_view command;
        AutoExecPlaces places;
        AutoExecCommand result;
    };
    const AutoExecPlaces xfer{"/opt/veltrix/bin", "/srv/xfer/", "data.txt"};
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
    for (const auto& c : cases)
        EXPECT_EQ(PrepareAutoExec(c.command, c.places), c.result) << c.command;
}

TEST(AutoExecCommand, NameFromTheTerminalNeverBecomesAnOption) {
    const AutoExecPlaces places{"/opt", "/srv/xfer", "-rf"};
    EXPECT_EQ(PrepareAutoExec("rm", places).arguments, " ./-rf");
    EXPECT_EQ(PrepareAutoExec("conv -i <f>", places).arguments, "-i ./-rf");
    EXPECT_EQ(PrepareAutoExec("conv <p>/<f>", places).arguments, "/srv/xfer/-rf");
    EXPECT_EQ(PrepareAutoExec("conv x<f>", places).arguments, "x-rf");
}
