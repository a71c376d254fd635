/*
 * Exercises IniFile on real files in a fresh temporary directory per test. It covers reads whose
 * section and key names ignore case and surrounding blanks, integer reads, values and defaults cut
 * to a caller's buffer size, in-place writes that keep comments, order and CRLF endings, deletion
 * of keys and sections, refusal of text that would add lines, and rewrites through a symlink. Each
 * test writes the file text first and only then calls the IniFile, which is bound to the path
 * alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/IniFile.h"
#include "support/TempDir.h"

using platform::IniFile;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because members are initialised in declaration order, so the directory
    // exists when this path is formed.
    std::filesystem::path file = dir / "netsetup.ini";
    // Built before the file exists, yet later calls see text written afterwards, so reads go to
    // the file at call time.
    IniFile ini{file};
};

TEST_F(IniFileTest, NamesCompareWithoutCaseAndBlanksAroundNamesAndValuesAreIgnored) {
    writeFile(file,
              "; settings\n"
              "[Program]\n"
              "  BaseInsDir =  c:\\veltsys  \n"
              "quoted=\" two  blanks \"\n"
              "single='x'\n"
              "half=\"x\n"
              "empty=\n"
              "[ Position ]\n"
              "Form2Top=1200\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Matching double or single quotes are stripped and the blanks inside them kept. A lone
    // opening quote stays part of the value. "[ Position ]" matches "position". A comment line is
    // never a key.
    const Case cases[] = {
        {"program", "baseinsdir", "c:\\veltsys"},
        {"PROGRAM", "BASEINSDIR", "c:\\veltsys"},
        {" Program ", " baseInsDir ", "c:\\veltsys"},
        {"Program", "quoted", " two  blanks "},
        {"Program", "single", "x"},
        {"Program", "half", "\"x"},
        {"Program", "empty", ""},
        {"position", "form2top", "1200"},
        {"Program", "missing", "dflt"},
        {"Missing", "baseinsdir", "dflt"},
        {"Program", "; settings", "dflt"},
    };
    for (const auto& c : cases) {
        // The default's trailing blanks are trimmed, so a miss yields "dflt".
        EXPECT_EQ(ini.getString(c.section, c.key, "dflt  ", 512), c.expected)
            << c.section << "/" << c.key;
    }
    // A file that does not exist behaves like an empty one: the default comes back with its
    // trailing blank and tab removed.
    EXPECT_EQ(IniFile(dir / "absent.ini").getString("a", "b", "default \t", 256), "default");
}

TEST_F(IniFileTest, ValueAndDefaultAreCutToTheCallersBuffer) {
    const std::string long600(600, 'v');
    ASSERT_TRUE(ini.writeString("Cisco", "NodeName", long600));
    // A buffer of n keeps n-1 characters, as with a terminator: 512 gives 511, 256 gives 255 and 0
    // gives nothing. The default is cut the same way.
    EXPECT_EQ(ini.getString("Cisco", "NodeName", "", 512), std::string(511, 'v'));
    EXPECT_EQ(ini.getString("Cisco", "NodeName", "", 256), std::string(255, 'v'));
    EXPECT_EQ(ini.getString("Cisco", "Other", long600, 256), std::string(255, 'v'));
    EXPECT_EQ(ini.getString("Cisco", "NodeName", "", 0), "");
    // The file itself keeps the whole value.
    EXPECT_NE(readFile(file).find(long600), std::string::npos);
}

TEST_F(IniFileTest, IntegersReadLikeTheProfileFunction) {
    writeFile(file, "[Program]\nDebugMode=1\nneg= -42\nmixed=12ab\ntext=abc\nempty=\n");
    EXPECT_EQ(ini.getInt("program", "debugmode", 7), 1);
    EXPECT_EQ(ini.getInt("Program", "neg", 7), -42);
    // Leading digits are read, so "12ab" gives 12. Text with no digits gives 0, not the default,
    // while an empty value gives the default like a missing key.
    EXPECT_EQ(ini.getInt("Program", "mixed", 7), 12);
    EXPECT_EQ(ini.getInt("Program", "text", 7), 0);
    EXPECT_EQ(ini.getInt("Program", "empty", 7), 7);
    EXPECT_EQ(ini.getInt("Program", "missing", 7), 7);
}

TEST_F(IniFileTest, WriteCreatesFileAndSectionsAndAddsKeysAtTheEndOfTheirSection) {
    ASSERT_TRUE(ini.writeString("Program", "baud", "57600"));
    ASSERT_TRUE(ini.writeString("Position", "Form1Top", "10"));
    ASSERT_TRUE(ini.writeString("PROGRAM", "CommPort", "2"));
    ASSERT_TRUE(ini.writeString("program", "BAUD", "9600"));
    // A rewritten key keeps its first spelling and its place, so "baud" survives the write as
    // "BAUD". A new key goes at the end of its section. A new section is appended after a blank
    // line.
    EXPECT_EQ(readFile(file),
              "[Program]\n"
              "baud=9600\n"
              "CommPort=2\n"
              "\n"
              "[Position]\n"
              "Form1Top=10\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Program", "Position"}));
    EXPECT_EQ(ini.keyNames("program"), (std::vector<std::string>{"baud", "CommPort"}));
}

TEST_F(IniFileTest, WriteKeepsCommentsOrderAndLineEndingsOfAnExistingFile) {
    const std::string before =
        "; written by hand\r\n"
        "[Program]\r\n"
        "; the base directory\r\n"
        "baseinsdir = c:\\veltsys\r\n"
        "xferdir=utils\\xfer\r\n"
        "\r\n"
        "[Position]\r\n"
        "Form2Top=1\r\n";
    writeFile(file, before);
    // The existing spelling "baseinsdir" is kept and the blanks around '=' are dropped. The new
    // key lands after the section's last key, before the blank line, and every line keeps CRLF.
    ASSERT_TRUE(ini.writeString("program", "BASEINSDIR", "/opt/veltsys"));
    ASSERT_TRUE(ini.writeString("Program", "stackf1", "stack.exe"));
    EXPECT_EQ(readFile(file),
              "; written by hand\r\n"
              "[Program]\r\n"
              "; the base directory\r\n"
              "baseinsdir=/opt/veltsys\r\n"
              "xferdir=utils\\xfer\r\n"
              "stackf1=stack.exe\r\n"
              "\r\n"
              "[Position]\r\n"
              "Form2Top=1\r\n");
}

TEST_F(IniFileTest, MissingValueDeletesKeyAndMissingKeyDeletesSection) {
    writeFile(file, "[A]\na=1\nb=2\n\n[B]\n; about b\nx=1\n\n[C]\nc=3\n");
    ASSERT_TRUE(ini.deleteKey("a", "A"));
    // With no key, the whole [B] section goes, including its comment and the blank line after it.
    ASSERT_TRUE(ini.writeString("b", std::nullopt, std::nullopt));
    EXPECT_EQ(readFile(file), "[A]\nb=2\n\n[C]\nc=3\n");
    EXPECT_EQ(ini.getString("B", "x", "gone", 256), "gone");

    // Deleting what is not there succeeds and creates nothing.
    const auto other = dir / "other.ini";
    EXPECT_TRUE(IniFile(other).deleteSection("A"));
    EXPECT_TRUE(IniFile(other).deleteKey("A", "a"));
    // Deleting from a file that does not exist reports success without creating the file.
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldInjectLines) {
    writeFile(file, "[A]\na=1\n");
    // Each refused write leaves the file byte for byte as it was. Refused inputs include a line
    // break in a value or a section name, '=' or a leading ';' in a key, and a key of blanks only.
    EXPECT_FALSE(ini.writeString("A", "a", "1\n[Evil]\nx=1"));
    EXPECT_FALSE(ini.writeString("A]\n[B", "a", "1"));
    EXPECT_FALSE(ini.writeString("A", "k=v", "1"));
    EXPECT_FALSE(ini.writeString("A", ";c", "1"));
    EXPECT_FALSE(ini.writeString("A", "  ", "1"));
    EXPECT_EQ(readFile(file), "[A]\na=1\n");
}

TEST_F(IniFileTest, RewriteKeepsPermissionsAndFollowsSymlinks) {
    const auto real = dir / "real.ini";
    writeFile(real, "[A]\na=1\n");
    ::chmod(real.c_str(), 0640);
    // The fixture's path becomes a link to real.ini, whose mode is 0640.
    std::filesystem::create_symlink(real, file);
    ASSERT_TRUE(ini.writeString("A", "a", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readFile(real), "[A]\na=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(IniFileTest, WriteIntoMissingDirectoryFails) {
    IniFile nowhere(dir / "no" / "such.ini");
    // A missing parent directory makes the write fail; it is not created.
    EXPECT_FALSE(nowhere.writeString("A", "a", "1"));
}

}  // namespace
