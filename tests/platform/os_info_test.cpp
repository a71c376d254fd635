/*
 * Checks the OS name parsed from os-release text, the description built from OS fields, and the
 * path of the running test executable.
 */
#include <gtest/gtest.h>

#include "platform/OsInfo.h"
#include "platform/ProgramPath.h"

namespace {

TEST(OsInfo, NameFromOsRelease) {
    struct Case {
        const char* text;
        const char* name;
    };
    // PRETTY_NAME wins when present. Single quotes, CRLF and comment lines are handled, and
    // backslash escapes are undone. Without PRETTY_NAME, NAME and VERSION are joined by a blank.
    // Empty text gives an empty name.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nPRETTY_NAME='Arch Linux'\r\n", "Arch Linux"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$x\"\n", "Say \"hi\" $x"},
        {"NAME=Fedora\nVERSION=\"39 (Workstation)\"\n", "Fedora 39 (Workstation)"},
        {"NAME=Alpine", "Alpine"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::osReleaseName(c.text), c.name) << c.text;
}

TEST(OsInfo, DescriptionJoinsTheKnownFields) {
    EXPECT_EQ(platform::describeOs(
                  {"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64", "x86_64"}),
              "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64 x86_64");
    // An empty name is skipped without leaving a leading blank.
    EXPECT_EQ(platform::describeOs({"", "Linux", "6.1.0", "aarch64"}), "Linux 6.1.0 aarch64");
    const auto here = platform::readOsInfo();
    EXPECT_EQ(here.system, "Linux");
    EXPECT_FALSE(here.release.empty());
    EXPECT_FALSE(here.machine.empty());
}

TEST(ProgramPath, IsTheRunningTestExecutable) {
    const auto path = platform::programPath();
    EXPECT_EQ(path.filename(), "platform_tests");
    EXPECT_EQ(platform::programDirectory(), path.parent_path());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
