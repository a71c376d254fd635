// The command lines netsetup starts, and its own command line.

#include "netsetup/Commands.h"

#include <gtest/gtest.h>

namespace netsetup {
namespace {

using Argv = std::vector<std::string>;

// With no command setting, the sender is "sendra" in the program directory. Paths containing
// blanks stay single argv entries, while the shown text joins everything with plain blanks and no
// quotes.
TEST(TransferCommand, DefaultsToSendraBesideTheProgramWithEachFileAsOneArgument) {
    const Command c = TransferCommand("", "/opt/my suite",
                                      {"/opt/my suite/cscpkt.ini", "/opt/my suite/PCTCP.INI"});
    EXPECT_EQ(c.argv, (Argv{"/opt/my suite/sendra", "/opt/my suite/cscpkt.ini",
                            "/opt/my suite/PCTCP.INI"}));
    EXPECT_EQ(c.text, "/opt/my suite/sendra /opt/my suite/cscpkt.ini /opt/my suite/PCTCP.INI");
}

// The setting is split like a command line, with quotes grouping a program path that has blanks.
// The files are appended without parsing, so quotes inside a file name reach argv unchanged.
TEST(TransferCommand, CommSettingIsACommandLineFollowedByTheFiles) {
    const Command c =
        TransferCommand("\"/usr/local/bin/my sender\" -c2", "/opt", {"/home/u/x \"q\".ini"});
    EXPECT_EQ(c.argv, (Argv{"/usr/local/bin/my sender", "-c2", "/home/u/x \"q\".ini"}));
    EXPECT_EQ(c.text, "\"/usr/local/bin/my sender\" -c2 /home/u/x \"q\".ini");
}

// A bare setting word is the program, and the installer path stays one argument despite its blank.
TEST(TransferCommand, StackInstallerPathIsOneArgument) {
    const Command c = TransferCommand("sender", "/opt", {"/home/u/rf stack/STACKCSC.EXE"});
    EXPECT_EQ(c.argv, (Argv{"sender", "/home/u/rf stack/STACKCSC.EXE"}));
    EXPECT_EQ(c.text, "sender /home/u/rf stack/STACKCSC.EXE");
}

// An editor setting is split into its words. An empty setting falls back to xdg-open with the file
// as its only argument.
TEST(ViewCommand, EditorSettingOrTheDesktopViewer) {
    EXPECT_EQ(ViewCommand("mousepad --disable-server", "/w/a b.ini").argv,
              (Argv{"mousepad", "--disable-server", "/w/a b.ini"}));
    const Command fallback = ViewCommand("", "/w/NET.CFG");
    EXPECT_EQ(fallback.argv, (Argv{"xdg-open", "/w/NET.CFG"}));
    EXPECT_EQ(fallback.text, "xdg-open /w/NET.CFG");
}

// Only exact "debug", "DEBUG", "-d" and "-D" count. The arguments are joined and split again at
// blanks, so padded or empty entries still match. Only the first 51 arguments are looked at: late
// puts the word 52nd, last puts it 51st.
TEST(DebugMode, OnlyTheFourSpellingsSwitchItOn) {
    struct Case {
        Argv arguments;
        bool debug;
    };
    Argv late(51, "x");
    late.push_back("debug");  // the 52nd argument is not looked at
    Argv last(50, "x");
    last.push_back("-D");
    for (const Case& c : {
             Case{{"debug"}, true},
             Case{{"DEBUG"}, true},
             Case{{"-d"}, true},
             Case{{"-D"}, true},
             Case{{"/debug"}, false},
             Case{{"Debug"}, false},
             Case{{"-debug"}, false},
             Case{{"/d"}, false},
             Case{{}, false},
             Case{{"x", "", "  -d  "}, true},  // split at blanks as one command-line text
             Case{late, false},
             Case{last, true},
         })
        EXPECT_EQ(DebugModeRequested(c.arguments), c.debug)
            << (c.arguments.empty() ? "" : c.arguments.back());
}

}  // namespace
}  // namespace netsetup
