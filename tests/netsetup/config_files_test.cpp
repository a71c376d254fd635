// The generators on the templates that ship with the program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "netsetup/ConfigFiles.h"
#include "support/TempDir.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;

// A program directory with the shipped templates, writing into itself.
NetSetupPaths shippedTemplates(const testsupport::TempDir& dir) {
    // Points all three paths of NetSetupPaths at the one directory, so the outputs land beside the
    // templates.
    const fs::path source = NETSETUP_TEMPLATE_SOURCE_DIR;
    for (const char* name : {kCiscoTemplate, kTcpIpTemplate, kProximTemplate})
        fs::copy_file(source / name, dir / name);
    return NetSetupPaths{dir.path(), dir.path(), dir.path()};
}

// A generated file counts as well formed when no '%' placeholder is left, every newline follows a
// carriage return, and the text ends in CRLF.
void expectWellFormed(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('%'), std::string::npos) << "a placeholder was left:\n" << text;
    std::size_t at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
        // A newline at index 0 has no character before it; stopping here keeps text[at - 1] inside
        // the string.
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r');
        ++at;
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Each option line must sit whole between CRLFs, its value followed by 32 blanks. A leading blank
// marks an active line and ';' a commented one. Here the empty NodeName, the rate set OFF, and
// LEAP and WorldMode (with driver "0") come out commented. The four rate lines all use the key
// DataRate1, one line per rate value.
TEST(ShippedTemplates, CiscoFilesCarryEveryValue) {
    testsupport::TempDir dir;
    const NetSetupPaths paths = shippedTemplates(dir);
    NetSetupValues v;
    v.ssid = "plant-4";
    v.nodeName = "";
    v.dataRate = {"ON", "ON", "OFF", "ON"};
    v.leap = "ON";
    v.worldMode = "ON";
    v.driver = "0";
    v.ipAddress = "10.16.1.44";
    v.subNetMask = "255.255.0.0";
    v.router = "10.16.0.1";
    v.serialNumber = "SN-1";
    // An empty list means no problems were reported.
    EXPECT_TRUE(WriteCiscoFiles(paths, v).empty());

    const std::string cisco = testsupport::readFile(dir / kCiscoOutput);
    expectWellFormed(cisco);
    const std::string pad(32, ' ');
    // Searching with CRLF on both sides proves a whole line matched, not a piece of a longer one.
    for (const std::string& line :
         {" SSID=\"plant-4\"" + pad, ";NodeName=\"\"" + pad, " DataRate1=0x02" + pad,
          " DataRate1=0x04" + pad, ";DataRate1=0x0b" + pad, " DataRate1=0x16" + pad,
          ";LEAP=\"ON\"" + pad, ";WorldMode=\"ON\"" + pad})
        EXPECT_NE(cisco.find("\r\n" + line + "\r\n"), std::string::npos) << line;

    // Lines in the TCP/IP output carry no padding. "NameServer=" with nothing after it shows that
    // an unset value still gets its line.
    const std::string tcpip = testsupport::readFile(dir / kTcpIpOutput);
    expectWellFormed(tcpip);
    for (const char* line : {"Address=10.16.1.44", "SubnetMask=255.255.0.0", "Router=10.16.0.1",
                             "SerialNumber=SN-1", "NameServer="})
        EXPECT_NE(tcpip.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
}

TEST(ShippedTemplates, ProximFilesCarryEveryValue) {
    testsupport::TempDir dir;
    const NetSetupPaths paths = shippedTemplates(dir);
    NetSetupValues v;
    v.radioDomain = "7";
    v.inactSec = "30";
    v.inactMin = "2";
    v.ipAddress = "10.16.1.10";
    EXPECT_TRUE(WriteProximFiles(paths, v).empty());
    const std::string net = testsupport::readFile(dir / kProximOutput);
    expectWellFormed(net);
    for (const char* line : {"Domain=7", "InactivitySeconds=30", "InactivityMinutes=2"})
        EXPECT_NE(net.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
    expectWellFormed(testsupport::readFile(dir / kTcpIpOutput));
}

TEST(Generators, AMissingTemplateIsReportedAndTheOtherFileStillWritten) {
    testsupport::TempDir dir;
    NetSetupPaths paths = shippedTemplates(dir);
    // Removing only the first template shows that the two outputs are written one apart from the
    // other.
    fs::remove(dir / kCiscoTemplate);
    const auto problems = WriteCiscoFiles(paths, NetSetupValues{});
    ASSERT_EQ(problems.size(), 1u);
    // The message names the full path, so that a user can see where the template belongs.
    EXPECT_NE(problems[0].find((dir / kCiscoTemplate).string()), std::string::npos) << problems[0];
    EXPECT_FALSE(fs::exists(dir / kCiscoOutput));
    EXPECT_TRUE(fs::exists(dir / kTcpIpOutput));
}

// XDG_CONFIG_HOME is pointed at a temporary home and restored at the end. Only EXPECT checks
// follow, so the restore always runs.
TEST(Paths, UnwritableProgramDirectoryMovesTheFilesToTheUserConfiguration) {
    testsupport::TempDir home;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);

    // A bin/ directory that cannot be written (root can write anywhere, so a missing one)
    // beside the suite's data folder, as an installed program has them.
    fs::create_directories(home.path() / "share/veltrix/templates");
    // home/bin does not exist, which counts as unwritable, so the work directory moves to a fixed
    // folder under XDG_CONFIG_HOME, and that folder is created.
    const NetSetupPaths paths = NetSetupPaths::ForProgramDirectory(home / "bin");
    EXPECT_EQ(paths.workDirectory, home / "Talvern" / "netsetup");
    EXPECT_TRUE(fs::is_directory(paths.workDirectory));
    EXPECT_EQ(paths.settingsFile(), home / "Talvern" / "netsetup" / "netsetup.ini");
    // With no user copy, the template is taken from the shared templates folder beside bin's
    // parent.
    EXPECT_EQ(paths.templateFile(kProximTemplate), home / "share/veltrix/templates/NET.TPL");
    // The user's own copy of a template comes first.
    testsupport::writeFile(paths.workDirectory / kProximTemplate, "x");
    EXPECT_EQ(paths.templateFile(kProximTemplate), paths.workDirectory / kProximTemplate);

    // A writable program directory is used directly as the work directory.
    const NetSetupPaths beside = NetSetupPaths::ForProgramDirectory(home.path());
    EXPECT_EQ(beside.workDirectory, home.path());
    EXPECT_EQ(beside.settingsFile(), home / "netsetup.ini");
    // Templates never come from beside the program, even when one lies there.
    testsupport::writeFile(home / kProximTemplate, "x");
    EXPECT_NE(beside.templateFile(kProximTemplate), home / kProximTemplate);

    // Nothing is created just to find out where the files are.
    testsupport::TempDir other;
    ::setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
    // Locate gives the same answer as ForProgramDirectory but creates nothing, as the check on
    // other shows.
    EXPECT_EQ(NetSetupPaths::Locate(home / "bin").workDirectory, other / "Talvern" / "netsetup");
    EXPECT_FALSE(fs::exists(other / "Talvern"));

    // An unset variable is unset again rather than set to empty, so later tests see the
    // environment they started with.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace netsetup
