/*
 * Tests the YModem block 0 header. GenerateYModemBlock0 writes the lower-cased name, a NUL, then
 * the decimal length and octal modified time, using a 1024-byte block when 128 bytes do not fit.
 * ParseYModemBlock0 reads the name and up to six numeric fields back into YModemHeader, and
 * returns false for an empty name. HeaderFileName picks the name to announce and HeaderTimeText
 * formats a time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "sendra/engine/YModemHeader.h"
#include "sendra/xfer/XferProtocol.h"
#include "support/TempDir.h"

using namespace sendra;

namespace {

// A received block 0 of the given size holding `text` (which may contain NULs) and NUL after.
BlockBuffer headerBlock(std::string_view text, std::uint32_t size = 128) {
    // The whole buffer is zeroed first so the bytes past text are NUL, and byteCount marks the
    // full block as received.
    BlockBuffer buffer;
    buffer.fill(0);
    buffer.setBlockSize(size);
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer.setByteCount(size);
    return buffer;
}

std::string blockText(const BlockBuffer& buffer) {
    // Returns the raw block up to its size, embedded NULs included.
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.blockSize());
}

}  // namespace

TEST(YModemHeader, GenerateWritesLowerCaseNameLengthAndOctalTime) {
    BlockBuffer buffer;
    buffer.fill('x');  // left from an earlier block
    std::string name = "REPORT~1.TXT";
    // Generation lower-cases the caller's name string in place and returns true.
    EXPECT_TRUE(GenerateYModemBlock0(buffer, name, FileStamp{1200, 13}));
    EXPECT_EQ(name, "report~1.txt");
    EXPECT_EQ(buffer.blockSize(), 128u);
    EXPECT_EQ(buffer.byteCount(), 128u);
    EXPECT_EQ(buffer.startByte(), SOH);
    // 13 seconds is written as octal 15, and the block is NUL-padded over the x bytes left in the
    // buffer.
    const std::string expected = std::string(
        "report~1.txt\0"
        "1200 15",
        20);
    EXPECT_EQ(blockText(buffer), expected + std::string(128 - expected.size(), '\0'));
}

TEST(YModemHeader, GenerateWithoutStatusCarriesTheNameAlone) {
    BlockBuffer buffer;
    std::string name = "A.DAT";
    GenerateYModemBlock0(buffer, name, std::nullopt);
    // With no status only the name is written: 5 bytes and 123 NULs.
    EXPECT_EQ(blockText(buffer), std::string("a.dat") + std::string(123, '\0'));
}

TEST(YModemHeader, OverlongFallbackNameGoesAsLargeBlockWithItsFields) {
    BlockBuffer buffer;
    std::string name(200, 'N');
    // A 200-byte name does not fit in 128 bytes, so the header uses a 1024-byte block with STX.
    GenerateYModemBlock0(buffer, name, FileStamp{5, 8});
    EXPECT_EQ(buffer.blockSize(), 1024u);
    EXPECT_EQ(buffer.startByte(), STX);
    YModemHeader header;
    ASSERT_TRUE(ParseYModemBlock0(buffer, header));
    EXPECT_EQ(header.name, std::string(200, 'n'));
    EXPECT_EQ(header.length, 5);
    EXPECT_EQ(header.modified, 8);
}

TEST(YModemHeader, RoundTripsLengthsAndTimes) {
    const FileStamp stamps[] = {{1, 0},
                                {127, 1},
                                {1024, 1700000000},
                                {1025, 0x7FFFFFFF},
                                {1048576, 4102444800}};  // 2100-01-01
    for (const auto& stamp : stamps) {
        BlockBuffer buffer;
        std::string name = "file.bin";
        GenerateYModemBlock0(buffer, name, stamp);
        YModemHeader header;
        ASSERT_TRUE(ParseYModemBlock0(buffer, header));
        EXPECT_EQ(header.name, "file.bin");
        EXPECT_EQ(header.length, stamp.length);
        EXPECT_EQ(header.modified, stamp.modified);
        EXPECT_EQ(header.fieldsRead, 2);
    }
}

TEST(YModemHeader, EmptyFileIsAnnouncedWithLengthZeroAndReadAsUnknown) {
    BlockBuffer buffer;
    std::string name = "empty";
    GenerateYModemBlock0(buffer, name, FileStamp{0, 100});
    // An empty file is sent with length 0, and time 100 is written as octal 144. The reader turns
    // length 0 into kUnknownLength and records announcedEmpty.
    EXPECT_EQ(blockText(buffer).substr(0, 12), std::string("empty\0"
                                                           "0 144",
                                                           11) +
                                                   '\0');
    YModemHeader header;
    ASSERT_TRUE(ParseYModemBlock0(buffer, header));
    EXPECT_EQ(header.length, kUnknownLength);
    EXPECT_EQ(header.modified, 100);
    EXPECT_TRUE(header.announcedEmpty);

    ASSERT_TRUE(ParseYModemBlock0(headerBlock(std::string_view("abc.dat", 7)), header));
    EXPECT_FALSE(header.announcedEmpty);  // a missing length is only unknown
}

TEST(YModemHeader, ParsesFieldsUpToTheFirstMismatch) {
    struct Case {
        std::string_view fields;  // behind "abc.dat" and its NUL
        std::int64_t length, modified, mode;
        int fieldsRead;
    };
    // Parsing stops at the first field that does not begin, after blanks, with a digit of its
    // base, and only fields read are counted. Length is decimal, while time and mode are octal.
    // Lengths of 0 or below read as unknown but still count. At most six fields are taken, and a
    // number ends at its first non-digit. An overlong length saturates at INT64_MAX.
    const Case cases[] = {
        {"", kUnknownLength, 0, 0, 0},
        {"1200 15 644 0", 1200, 13, 0644, 4},
        {"0 15", kUnknownLength, 13, 0, 2},
        {"-7 15", kUnknownLength, 13, 0, 2},
        {"1025 14 100644 0 1 1025 99 extra", 1025, 12, 0100644, 6},
        {"12abc 15", 12, 0, 0, 1},
        {"1200 19", 1200, 1, 0, 2},  // octal stops at the 9
        {"1200 9", 1200, 0, 0, 1},
        {"  1200\t 15", 1200, 13, 0, 2},
        {"x1200", kUnknownLength, 0, 0, 0},
        {"99999999999999999999999 1", INT64_MAX, 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fields));
        YModemHeader header;
        ASSERT_TRUE(ParseYModemBlock0(
            headerBlock(std::string("abc.dat", 8) + std::string(c.fields)), header));
        EXPECT_EQ(header.name, "abc.dat");
        EXPECT_EQ(header.length, c.length);
        EXPECT_EQ(header.modified, c.modified);
        EXPECT_EQ(header.mode, c.mode);
        EXPECT_EQ(header.fieldsRead, c.fieldsRead);
    }
}

TEST(YModemHeader, EmptyHeaderEndsTheBatchWhateverFollows) {
    YModemHeader header;
    // A block starting with NUL has an empty name and ends the batch even when fields follow.
    EXPECT_FALSE(ParseYModemBlock0(headerBlock(""), header));
    EXPECT_FALSE(ParseYModemBlock0(headerBlock(std::string_view("\0junk 12", 8)), header));
    EXPECT_TRUE(header.name.empty());
}

TEST(YModemHeader, AcceptsHeaderInLargeBlock) {
    YModemHeader header;
    ASSERT_TRUE(ParseYModemBlock0(headerBlock(std::string_view("big.dat\0"
                                                               "3000 1",
                                                               14),
                                              1024),
                                  header));
    EXPECT_EQ(header.name, "big.dat");
    EXPECT_EQ(header.length, 3000);
}

TEST(YModemHeader, NeverReadsBeyondTheBlockSize) {
    BlockBuffer buffer;
    buffer.fill('7');  // a 1024-byte block left in the buffer
    // The block size is cut to 128 over a buffer still full of '7'; with no NUL inside the block,
    // the name ends at byte 128.
    buffer.setBlockSize(128);
    YModemHeader header;
    ASSERT_TRUE(ParseYModemBlock0(buffer, header));
    EXPECT_EQ(header.name, std::string(128, '7'));
    EXPECT_EQ(header.fieldsRead, 0);

    // Fields that run up to the end of the block stop there, not in the bytes behind it.
    std::memcpy(buffer.data(), "n\0", 2);
    std::memset(buffer.data() + 2, ' ', 126);
    // Digits behind byte 128 must not be read as a length after the blanks that fill the block.
    std::memset(buffer.data() + 128, '9', 896);
    ASSERT_TRUE(ParseYModemBlock0(buffer, header));
    EXPECT_EQ(header.name, "n");
    EXPECT_EQ(header.fieldsRead, 0);
    EXPECT_EQ(header.length, kUnknownLength);
}

TEST(YModemHeader, AnnouncedNameIsTheShortName) {
    // The function returns a full short path, of which HeaderFileName keeps only the last
    // component. HeaderFileName falls back to the given file name when the function returns an
    // empty string or is null.
    const ShortNameFunction shortName = [](const std::filesystem::path& p) -> std::string {
        if (p.filename() == "Report of the year.txt") return "/data/DATAFI~1/REPORT~1.TXT";
        return {};
    };
    EXPECT_EQ(HeaderFileName("/data/Data files/Report of the year.txt", shortName), "REPORT~1.TXT");
    EXPECT_EQ(HeaderFileName("/data/other long name.txt", shortName), "other long name.txt");
    EXPECT_EQ(HeaderFileName("/data/x.txt", nullptr), "x.txt");
}

TEST(YModemHeader, AnnouncesRealFilesUnderTheirShortLowerCaseName) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Data files");
    const auto longName = dir / "Data files" / "Report of the year.txt";
    testsupport::writeFile(longName, "x");
    testsupport::writeFile(dir / "Data files" / "Short.TXT", "y");

    // Without a function the default lookup supplies the short name; HeaderFileName keeps its
    // case, and only generating the header lower-cases it.
    std::string name = HeaderFileName(longName);
    EXPECT_EQ(name, "REPORT~1.TXT");
    BlockBuffer buffer;
    GenerateYModemBlock0(buffer, name, FileStamp{1, 0});
    EXPECT_EQ(name, "report~1.txt");
    EXPECT_EQ(HeaderFileName(dir / "Data files" / "Short.TXT"), "Short.TXT");
    // A file that is gone has no short name: the name as given is announced.
    EXPECT_EQ(HeaderFileName(dir / "gone" / "Long file name.txt"), "Long file name.txt");
}

TEST(YModemHeader, TimeText) {
    // Seconds since the epoch are shown in GMT as year.month.day - hours:minutes:seconds.
    EXPECT_EQ(HeaderTimeText(13), "1970.01.01 - 00:00:13 (GMT)");
    EXPECT_EQ(HeaderTimeText(1700000000), "2023.11.14 - 22:13:20 (GMT)");
}
