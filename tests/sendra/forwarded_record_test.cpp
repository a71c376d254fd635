/*
 * Tests the byte record that carries a second start's arguments to the running program, and how
 * the running program acts on it. BuildForwardedRecord writes a little-endian count, one offset
 * per argument, reserved bytes and zero-terminated texts. ParseForwardedRecord either gives back
 * every argument or refuses the whole record. HandleForwardedCommandLine checks the message id and
 * parses the record. It then takes only files, receive-once and end-after-job from the arguments
 * and reports an Action and an answer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sendra/CopyDataHandler.h"
#include "sendra/ForwardedCommandLine.h"
#include "sendra/LittleEndian.h"

using sendra::BuildForwardedRecord;
using sendra::ParseForwardedRecord;

namespace {

std::vector<std::uint8_t> record(const std::vector<std::string>& argv) {
    return BuildForwardedRecord(argv);
}

std::optional<std::vector<std::string>> parse(const std::vector<std::uint8_t>& r) {
    return ParseForwardedRecord(r.data(), r.size());
}

}  // namespace

TEST(ForwardedRecord, LayoutByteForByte) {
    const std::vector<std::uint8_t> r = record({"sendra", "-e"});
    // N = 2: offsets at 4 and 8, reserved 12..19, texts from 20, reserved 4 at the end.
    const std::vector<std::uint8_t> expected = {2,   0,   0, 0,   20,  0, 0, 0, 27,  0,   0,   0,
                                                0,   0,   0, 0,   0,   0, 0, 0, 's', 'e', 'n', 'd',
                                                'r', 'a', 0, '-', 'e', 0, 0, 0, 0,   0};
    EXPECT_EQ(r, expected);
    // 16 fixed bytes, 4 per offset, then 10 bytes of text: "sendra" plus its zero byte is 7 and
    // "-e" plus its zero byte is 3.
    EXPECT_EQ(r.size(), 16u + 4 * 2 + 10);
}

TEST(ForwardedRecord, RoundTrip) {
    const std::vector<std::string> argv = {"/usr/bin/sendra", "", "-b 19200", "/tmp/a file.txt",
                                           std::string(3000, 'x')};
    // Empty arguments, blanks inside an argument and a 3000-byte argument all come back unchanged.
    EXPECT_EQ(parse(record(argv)), argv);
}

TEST(ForwardedRecord, MalformedRecordsAreRejected) {
    const std::vector<std::uint8_t> good = record({"sendra", "a.txt"});
    ASSERT_TRUE(parse(good));

    // Copies the good record and overwrites one little-endian 32-bit word at the given byte
    // offset: 0 is the count, 4 and 8 the two offsets.
    auto withU32 = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> r = good;
        sendra::PutU32(r.data() + at, value);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Dropping the 4 trailing zero bytes and overwriting the last remaining byte, the final
    // argument's terminator, leaves that argument with no zero byte inside the record.
    std::vector<std::uint8_t> unterminated = good;
    unterminated.resize(good.size() - 4);
    unterminated.back() = 'x';
    const std::vector<Case> cases = {
        {"size 0", {}},
        {"shorter than a header", {1, 0, 0, 0}},
        {"count 0", withU32(0, 0)},
        {"count negative", withU32(0, 0x80000000u)},
        {"count too large", withU32(0, 1000)},
        {"count reaching just past the end", withU32(0, (good.size() - 12) / 4)},
        {"offset beyond the size", withU32(8, static_cast<std::uint32_t>(good.size()))},
        {"offset far out", withU32(4, 0xFFFFFFF0u)},
        {"offset into the offsets", withU32(4, 4)},
        {"argument without its zero byte", unterminated},
        // Two arguments on the same text, or one starting inside another: a few megabytes
        // of offsets into one long argument would ask for hundreds of gigabytes of copies.
        {"offsets overlapping: the same argument twice", withU32(8, 20)},
        {"offsets overlapping: inside the first argument", withU32(8, 22)},
    };
    // An empty case passes a null pointer with size 0, which must also be refused.
    for (const Case& c : cases) {
        EXPECT_FALSE(
            ParseForwardedRecord(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()))
            << c.what;
    }
}

// The record the review sent: 4 MiB of offsets, all into one argument of the rest of the
// record. Refused at once, with nothing built from it; and arguments that lie side by side
// in any order are still taken.
TEST(ForwardedRecord, OverlappingOffsetsAreRefusedAndOrderIsFree) {
    // 524288 offsets fill 2 MiB. Each points at textStart, 12 + 4 * 524288 = 2097164, where one
    // long argument of 'x' runs to the zero byte placed 5 bytes before the end.
    constexpr std::uint32_t count = 512 * 1024;
    constexpr std::size_t textStart = 12 + 4 * count;
    std::vector<std::uint8_t> flood(4 * 1024 * 1024, 'x');
    sendra::PutU32(flood.data(), count);
    for (std::uint32_t i = 0; i < count; ++i)
        sendra::PutU32(flood.data() + 4 + 4 * i, static_cast<std::uint32_t>(textStart));
    flood[flood.size() - 5] = 0;
    EXPECT_FALSE(parse(flood));

    // Swapping the two offsets must still parse, and the arguments come back in offset-table order
    // rather than storage order.
    std::vector<std::uint8_t> swapped = record({"sendra", "a.txt"});
    const std::uint32_t first = sendra::GetU32(swapped.data() + 4);
    const std::uint32_t second = sendra::GetU32(swapped.data() + 8);
    sendra::PutU32(swapped.data() + 4, second);
    sendra::PutU32(swapped.data() + 8, first);
    EXPECT_EQ(parse(swapped), (std::vector<std::string>{"a.txt", "sendra"}));
}

namespace {

// The running program: sendra in its program directory, with /srv/running as its current
// directory, against which relative file names are resolved.
const sendra::CSendraCommandLineInfo::Context kSelf{"/opt/veltrix/sendra", "/opt/veltrix/",
                                                    "/srv/running", platform::kPosixStyle};

// Builds a record from argv and hands it over under the given message id, by default the
// forwarded-command-line id.
sendra::ForwardedCommand handle(const std::vector<std::string>& argv, sendra::CDragDrop& files,
                                std::uint32_t id = sendra::kForwardedCommandLineId) {
    return sendra::HandleForwardedCommandLine(id, record(argv), kSelf, files);
}

}  // namespace

// argv0 must count as started as sendra, in any directory and any case, or the record is Ignored
// with answer 0. Rate and port switches are not applied. Files give Transmit, -q or -F give
// Receive, and a bare -e gives End. A line with none of these but other switches gives
// WrongCommand.
TEST(ForwardedCommandLine, ReceiverAppliesOnlyFilesReceiveOnceAndEnd) {
    using Action = sendra::ForwardedCommand::Action;
    struct Case {
        std::vector<std::string> argv;
        Action action;
        int answer;
        bool end;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        // Second starts send resolved names; a relative one from another sender can only be
        // taken against the running program's directory.
        {{"/elsewhere/sendra", "a.txt", "-b19200", "-c4"},
         Action::Transmit,
         1,
         false,
         {"/srv/running/a.txt"}},
        {{"sendra", "-e", "/tmp/x.ini"}, Action::Transmit, 1, true, {"/tmp/x.ini"}},
        {{"SENDRA", "-q"}, Action::Receive, 1, false, {}},
        {{"sendra", "-F", "-e"}, Action::Receive, 1, true, {}},
        {{"sendra", "-e"}, Action::End, 1, true, {}},
        {{"sendra", "-A", "-s7", "-x"}, Action::WrongCommand, 1, false, {}},
        {{"/opt/veltrix/other", "a.txt"}, Action::Ignored, 0, false, {}},
    };
    for (const Case& c : cases) {
        // The trace names a row by its first and last argument.
        SCOPED_TRACE(c.argv.front() + " " + c.argv.back());
        sendra::CDragDrop files;
        const sendra::ForwardedCommand got = handle(c.argv, files);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.answer, c.answer);
        EXPECT_EQ(got.endAfterJob, c.end);
        EXPECT_EQ(files.Paths(), c.files);
    }
}

// Another message id, or the right id with an empty record, is PassOn. A record whose count of 50
// cannot fit is Ignored with answer 0 and adds no files.
TEST(ForwardedCommandLine, OtherMessagesAndBrokenRecords) {
    using Action = sendra::ForwardedCommand::Action;
    sendra::CDragDrop files;
    EXPECT_EQ(handle({"sendra", "a"}, files, 0x1234).action, Action::PassOn);
    EXPECT_EQ(sendra::HandleForwardedCommandLine(sendra::kForwardedCommandLineId, {}, kSelf, files)
                  .action,
              Action::PassOn);
    std::vector<std::uint8_t> broken = record({"sendra", "a"});
    sendra::PutU32(broken.data(), 50);
    const auto got =
        sendra::HandleForwardedCommandLine(sendra::kForwardedCommandLineId, broken, kSelf, files);
    EXPECT_EQ(got.action, Action::Ignored);
    EXPECT_EQ(got.answer, 0);
    EXPECT_TRUE(files.IsEmpty());
}
