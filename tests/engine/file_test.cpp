/*
 * Tests XferFile and the helpers around it. ReadBlock fills a BlockBuffer and pads it with SUB.
 * FinishFile trims a received file to its announced length and sets its time. RotateBackups shifts
 * numbered backups, and UnknownLengthLimit derives a size limit from free space. Failures arrive
 * as FileException carrying the path, a platform error code and a message.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sendra/engine/XferFile.h"
#include "sendra/xfer/XferProtocol.h"
#include "support/TempDir.h"

using namespace sendra;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// Converts the file clock to system time and floors it to whole seconds since the epoch, the unit
// the modified values use.
std::int64_t lastWriteSeconds(const fs::path& path) {
    return std::chrono::floor<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(path)))
        .time_since_epoch()
        .count();
}

// Returns the platform error of a failed OpenRead, after checking that the message names the file,
// or 0 when the open succeeded.
platform::SysError openError(const fs::path& dir, const std::string& name) {
    try {
        XferFile::OpenRead(dir, name);
    } catch (const FileException& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
        return e.error();
    }
    return 0;
}

}  // namespace

TEST(XferFile, OpenFailuresCarryTheSystemReason) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    EXPECT_EQ(openError(dir.path(), "missing.txt"), platform::err::FileNotFound);
    // A directory is refused as AccessDenied, and a path through a missing directory gives
    // FileNotFound.
    EXPECT_EQ(openError(dir.path(), "sub"), platform::err::AccessDenied);
    EXPECT_EQ(openError(dir.path(), "nodir/x.txt"), platform::err::FileNotFound);
    try {
        // Create does not make missing directories; it fails with the same error as a missing
        // file.
        XferFile::Create(dir.path(), "nodir/x.txt");
        ADD_FAILURE() << "created in a missing directory";
    } catch (const FileException& e) {
        EXPECT_EQ(e.error(), platform::err::FileNotFound);
    }
}

// Only regular files are sent. A named pipe without a writer would hold a blocking open for
// ever (Abort cannot reach the worker there), a device would be read without end; each is
// refused at once, with what it is in the message.
TEST(XferFile, OnlyRegularFilesOpenForSending) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "sock").string();
    // sun_path must hold the path plus its terminating NUL, which the memcpy copies too.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket file in the directory; the descriptor is closed at the end and
    // the file goes with the TempDir.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(dir / "pipe", dir / "link-to-pipe");
    writeFile(dir / "plain.txt", "x");
    fs::create_symlink(dir / "plain.txt", dir / "link-to-plain");

    // Links are followed: a link to the pipe is refused as a named pipe while a link to the plain
    // file opens. The exception reports the path as given, not its target.
    const struct {
        fs::path path;
        const char* kind;  // nullptr: opens
    } cases[] = {
        {dir / "pipe", "a named pipe"},
        {dir / "link-to-pipe", "a named pipe"},
        {"/dev/zero", "a device"},
        {dir / "sock", "a socket"},
        {dir / "sub", "a folder"},
        {dir / "plain.txt", nullptr},
        {dir / "link-to-plain", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            auto file = XferFile::OpenRead(dir.path(), c.path);
            EXPECT_EQ(c.kind, nullptr);
            std::uint8_t byte = 0;
            // An accepted file must actually read, so one byte comes back from the one-byte file.
            EXPECT_EQ(file->read(&byte, 1), 1u);
        } catch (const FileException& e) {
            ASSERT_NE(c.kind, nullptr) << e.what();
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.error(), platform::err::AccessDenied);
            EXPECT_EQ(std::string(e.what()), std::string("Only regular files can be sent; this is ") +
                                                 c.kind + ".\n" + c.path.string());
        }
    }
    ::close(sock);
}

TEST(XferFile, ReadsBlocksPaddedWithSub) {
    TempDir dir;
    // 1025 bytes make one full 1024-byte block with a single byte left over.
    writeFile(dir / "data.bin", std::string(1025, 'd'));
    auto file = XferFile::OpenRead(dir.path(), "data.bin");
    EXPECT_EQ(file->path(), dir / "data.bin");
    ASSERT_TRUE(file->status());
    EXPECT_EQ(file->status()->length, 1025);

    BlockBuffer buffer;
    EXPECT_EQ(ReadBlock(*file, buffer, 1024), 1024u);
    EXPECT_EQ(buffer.byteCount(), 1024u);
    // This read returns the one real byte and fills the rest of the 128-byte block with SUB; the
    // read after it returns 0 at the end.
    EXPECT_EQ(ReadBlock(*file, buffer, 128), 1u);
    EXPECT_EQ(buffer.blockSize(), 128u);
    EXPECT_EQ(buffer.data()[0], 'd');
    EXPECT_EQ(buffer.data()[1], SUB);
    EXPECT_EQ(buffer.data()[127], SUB);
    EXPECT_EQ(ReadBlock(*file, buffer, 128), 0u);
}

TEST(XferFile, EmptyFileReadsOneBlockOfPadding) {
    TempDir dir;
    writeFile(dir / "empty", "");
    auto file = XferFile::OpenRead(dir.path(), dir / "empty");  // absolute name stays
    BlockBuffer buffer;
    // An empty file returns 0 bytes yet leaves one 128-byte block of SUB padding. Its checksum is
    // 128 * 0x1A = 3328 = 13 * 256, which is 0 as a byte.
    EXPECT_EQ(ReadBlock(*file, buffer, 128), 0u);
    EXPECT_EQ(buffer.byteCount(), 0u);
    EXPECT_EQ(buffer.checksum(), static_cast<std::uint8_t>(128 * SUB));
}

TEST(XferFile, CreateTruncatesAndWrites) {
    TempDir dir;
    writeFile(dir / "out.txt", "old content that is longer");
    // Create truncates the existing longer file, so only the three new bytes remain.
    auto file = XferFile::Create(dir.path(), "out.txt");
    const std::string text = "new";
    file->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    file->close();
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(readFile(dir / "out.txt"), "new");
}

TEST(XferFile, FinishFileCutsToTheAnnouncedLengthAndDatesTheFile) {
    struct Case {
        std::int64_t announced, modified;
        std::int64_t size;
        bool cut, shorter;
    };
    // Each case writes 1024 SUB bytes. An announced length below that cuts the file, an equal or
    // unknown length leaves it alone, and a larger one is only flagged as shorter. A zero modified
    // time leaves the time from the writes, checked as not earlier than before.
    const Case cases[] = {
        {1000, 13, 1000, true, false},            // padding of the last block removed
        {kUnknownLength, 0, 1024, false, false},  // unknown length keeps the padding
        {1024, 1700000000, 1024, false, false},
        {2000, 0, 1024, false, true},  // never lengthened with bytes that did not arrive
        {0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        TempDir dir;
        auto file = XferFile::Create(dir.path(), "r.bin");
        const std::vector<std::uint8_t> data(1024, SUB);
        file->write(data.data(), 512);  // still buffered: FinishFile must write it out
        file->write(data.data(), 512);
        const fs::file_time_type before = fs::last_write_time(dir / "r.bin");
        const FinishedFile finished = FinishFile(*file, c.announced, c.modified);
        file->close();
        EXPECT_EQ(finished.size, c.size);
        EXPECT_EQ(finished.cut, c.cut);
        EXPECT_EQ(finished.shorterThanAnnounced, c.shorter);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "r.bin")), c.size);
        if (c.modified != 0) {
            EXPECT_EQ(lastWriteSeconds(dir / "r.bin"), c.modified);
        } else {
            EXPECT_GE(fs::last_write_time(dir / "r.bin"), before);
        }
    }
}

TEST(XferFile, FileAnnouncedEmptyArrivesEmpty) {
    struct Case {
        std::string content;
        std::int64_t size;
    };
    const Case cases[] = {
        {std::string(128, SUB), 0},  // the one padding block of an empty file
        {std::string(1024, SUB), 0},
        {"data" + std::string(124, SUB), 128},  // real data is never dropped
        {std::string(1152, SUB), 1152},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto file = XferFile::Create(dir.path(), "e.bin");
        file->write(reinterpret_cast<const std::uint8_t*>(c.content.data()), c.content.size());
        // With an unknown length and the last argument true, content that is only one padding
        // block of 128 or 1024 SUB bytes is dropped. 1152 bytes are more than one block, so they
        // are kept even though all are SUB.
        EXPECT_EQ(FinishFile(*file, kUnknownLength, 0, true).size, c.size);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir / "e.bin")), c.size);
    }
}

TEST(XferFile, StatusGivesLengthAndLastWriteTime) {
    TempDir dir;
    writeFile(dir / "s.txt", "12345");
    // The time is set to 86400 seconds after the epoch, and status reports it back in the same
    // whole seconds.
    fs::last_write_time(dir / "s.txt", std::chrono::file_clock::from_sys(
                                           std::chrono::sys_seconds{std::chrono::seconds{86400}}));
    auto file = XferFile::OpenRead(dir.path(), "s.txt");
    const auto stamp = file->status();
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->length, 5);
    EXPECT_EQ(stamp->modified, 86400);
}

TEST(RotateBackups, KeepsTenBackupsNewestFirst) {
    TempDir dir;
    // With last index 9, each call shifts the backups up and moves report.txt into BAK0, keeping
    // ten backups. After 12 versions BAK0 holds v12 and BAK9 holds v3, while v1 and v2 were
    // dropped.
    for (int version = 1; version <= 12; ++version) {
        writeFile(dir / "report.txt", "v" + std::to_string(version));
        ASSERT_EQ(RotateBackups(dir.path(), "report.txt", "BAK", 9), 0u);
        EXPECT_FALSE(fs::exists(dir / "report.txt"));  // moved, not copied
    }
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(readFile(dir / ("report.txt.BAK" + std::to_string(i))),
                  "v" + std::to_string(12 - i));
    EXPECT_FALSE(fs::exists(dir / "report.txt.BAK10"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 10);
}

TEST(RotateBackups, FillsGapsAndIgnoresMissingFile) {
    TempDir dir;
    EXPECT_EQ(RotateBackups(dir.path(), "none.txt", "BAK", 9), 0u);
    EXPECT_FALSE(fs::exists(dir / "none.txt.BAK0"));

    // The gap at BAK1 is not closed: each existing backup moves up one index, so BAK0 goes to
    // BAK1, BAK2 goes to BAK3, and BAK2 is left empty.
    writeFile(dir / "a.txt", "new");
    writeFile(dir / "a.txt.BAK0", "b0");
    writeFile(dir / "a.txt.BAK2", "b2");
    ASSERT_EQ(RotateBackups(dir.path(), "a.txt", "BAK", 9), 0u);
    EXPECT_EQ(readFile(dir / "a.txt.BAK0"), "new");
    EXPECT_EQ(readFile(dir / "a.txt.BAK1"), "b0");
    EXPECT_EQ(readFile(dir / "a.txt.BAK3"), "b2");
    EXPECT_FALSE(fs::exists(dir / "a.txt.BAK2"));
}

TEST(RotateBackups, FailedRenameLeavesTheFileInPlace) {
    TempDir dir;
    writeFile(dir / "a.txt", "current");
    for (int i = 0; i <= 8; ++i)
        writeFile(dir / ("a.txt.BAK" + std::to_string(i)), "b" + std::to_string(i));
    fs::create_directory(dir / "a.txt.BAK9");  // cannot be dropped nor replaced by a file
    writeFile(dir / "a.txt.BAK9/keep", "x");
    // The nonzero return comes with nothing moved: the current file and BAK0 to BAK8 keep their
    // contents.
    EXPECT_NE(RotateBackups(dir.path(), "a.txt", "BAK", 9), 0u);
    EXPECT_EQ(readFile(dir / "a.txt"), "current");
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(readFile(dir / ("a.txt.BAK" + std::to_string(i))), "b" + std::to_string(i));
}

TEST(XferFile, FullDiskIsReportedNotLost) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts the open but fails every write for lack of space, which is what lets the
    // test see DiskFull.
    auto file = XferFile::Create("/dev", "full");
    const std::vector<std::uint8_t> data(128, 'x');
    try {
        file->write(data.data(), data.size());  // buffered: the failure shows when written out
        file->flush();
        ADD_FAILURE() << "flush to a full disk succeeded";
    } catch (const FileException& e) {
        EXPECT_EQ(e.error(), platform::err::DiskFull);
    }
}

TEST(XferFile, UnknownLengthIsBoundedByFreeSpaceAndACeiling) {
    // The limit is the free space above kFreeSpaceReserve, never below 0 and capped at
    // kUnknownLengthCeiling; unknown free space gives the ceiling. For example, reserve + 4096
    // free gives 4096, and 1024 free gives 0.
    const struct {
        std::optional<std::uintmax_t> freeBytes;
        std::int64_t limit;
    } cases[] = {
        {std::nullopt, kUnknownLengthCeiling},
        {static_cast<std::uintmax_t>(kFreeSpaceReserve) + 4096, 4096},
        {static_cast<std::uintmax_t>(kFreeSpaceReserve), 0},
        {1024, 0},
        {std::uintmax_t{1} << 50, kUnknownLengthCeiling},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnknownLengthLimit(c.freeBytes), c.limit) << c.freeBytes.value_or(0);
}
