/*
 * Checks 8.3 alias generation. isShortName accepts names that already fit and are their own alias.
 * shortNameFor builds NAME~N.EXT, choosing N from the directory listing it is given. shortPath
 * converts every component of a path, reading each directory on disk or through a supplied reader.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/ShortName.h"
#include "support/TempDir.h"

using platform::isShortName;
using platform::shortNameFor;

namespace {

TEST(ShortName, ValidShortNamesAreTheirOwnAlias) {
    for (const char* name : {"README.TXT", "readme.txt", "a", "ABCDEFGH.ABC", "datafile",
                             "NAME~1.TXT", "x_y-z.c", "{a}.$$$", "12345678.123"}) {
        EXPECT_TRUE(isShortName(name)) << name;
        EXPECT_EQ(shortNameFor(name, {name}), name);
    }
    // Rejected: a leading dot, nine base characters, two dots, a trailing dot, a blank, a
    // four-letter extension, '+', non-ASCII bytes, and "." and "..".
    for (const char* name :
         {"", ".profile", "datafiles", "a.b.c", "name.", "my file.txt", "a.html", "a+b.txt",
          "\xC3\x9C"
          "ber.txt",
          ".", ".."}) {
        EXPECT_FALSE(isShortName(name)) << name;
    }
}

TEST(ShortName, LongNamesGetTheGeneratedAlias) {
    struct Case {
        const char* name;
        const char* alias;
    };
    // The last dot splits off the extension. Blanks and dots are dropped, other invalid characters
    // become '_', and the result is upper-cased. The base is cut to six characters before "~1" and
    // the extension to three. For example, "my file.html" becomes MYFILE~1.HTM, and
    // "archive.tar.gz" gives ARCHIVETAR, cut to ARCHIV, with extension GZ.
    const Case cases[] = {
        {"report for may.txt", "REPORT~1.TXT"},
        {"datafiles", "DATAFI~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {".bashrc", "BASHRC~1"},
        {"my file.html", "MYFILE~1.HTM"},
        {"a+b=c;d.txt", "A_B_C_~1.TXT"},
        {"ab.cdef", "AB~1.CDE"},
        {"name.", "NAME~1"},
        {"\xC3\x9C"
         "ber uns.txt",
         "_BERUN~1.TXT"},
        {"a b.t x t", "AB~1.TXT"},
        {"x.y z", "X~1.YZ"},
        {"...", "_~1"},
        {"Lower.Txt.", "LOWERT~1"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortNameFor(c.name, {c.name}), c.alias) << c.name;
}

TEST(ShortName, CollisionsCountUpInNameOrderAndAvoidExisting83Names) {
    const std::vector<std::string> dir = {"Report for May.txt", "Report for June.txt",
                                          "report~1.txt", "other.txt"};
    // REPORT~1.TXT exists already, compared without case, so the long names take ~2 and ~3 in
    // sorted order, June before May.
    EXPECT_EQ(shortNameFor("Report for June.txt", dir), "REPORT~2.TXT");
    EXPECT_EQ(shortNameFor("Report for May.txt", dir), "REPORT~3.TXT");
    // A name not yet in the directory comes after the existing ones.
    EXPECT_EQ(shortNameFor("Report for April.txt", dir), "REPORT~4.TXT");

    std::vector<std::string> many;
    for (int i = 0; i < 10; ++i) many.push_back("longname" + std::to_string(i) + ".txt");
    EXPECT_EQ(shortNameFor("longname0.txt", many), "LONGNA~1.TXT");
    EXPECT_EQ(shortNameFor("longname8.txt", many), "LONGNA~9.TXT");
    // At ~10 the base drops to five characters so the alias stays eight long.
    EXPECT_EQ(shortNameFor("longname9.txt", many), "LONGN~10.TXT");
}

TEST(ShortName, ShortPathConvertsEveryComponentOfAnExistingPath) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Data Files");
    testsupport::writeFile(dir / "Data Files" / "report for may.txt", "x");
    testsupport::writeFile(dir / "Data Files" / "KEEP.TXT", "x");
    testsupport::writeFile(dir / "DATAFI~1", "x");

    const auto root = platform::shortPath(dir.path());
    ASSERT_TRUE(root);
    const auto file = platform::shortPath(dir / "Data Files" / "report for may.txt");
    ASSERT_TRUE(file);
    // DATAFI~1 already exists as a file at the root, so "Data Files" becomes DATAFI~2. KEEP.TXT is
    // already short and stays.
    EXPECT_EQ(*file, *root / "DATAFI~2" / "REPORT~1.TXT");
    EXPECT_EQ(*platform::shortPath(dir / "Data Files" / "KEEP.TXT"),
              *root / "DATAFI~2" / "KEEP.TXT");
    // Any missing component gives an empty result.
    EXPECT_FALSE(platform::shortPath(dir / "Data Files" / "missing file.txt"));
}

TEST(ShortName, ShortPathReadsDirectoriesThroughTheGivenReader) {
    const std::map<std::string, std::vector<std::string>> tree = {
        {".", {"Program Files", "PROGRA~1"}},
        {"Program Files", {"Veltrix Suite"}},
    };
    // The reader receives paths relative to the start, with "." for the top level. A directory it
    // does not know yields nullopt.
    platform::DirectoryReader reader =
        [&](const std::filesystem::path& p) -> std::optional<std::vector<std::string>> {
        const auto it = tree.find(p.string());
        if (it == tree.end()) return std::nullopt;
        return it->second;
    };
    // PROGRA~1 is already listed, so "Program Files" becomes PROGRA~2.
    EXPECT_EQ(platform::shortPath("Program Files/Veltrix Suite", reader),
              std::filesystem::path("PROGRA~2/VELTRI~1"));
    EXPECT_FALSE(platform::shortPath("Missing/x", reader));
}

}  // namespace
