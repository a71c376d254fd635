// The receiver against a scripted terminal on the in-memory line, on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "EngineBench.h"
#include "ScriptedTerminal.h"
#include "sendra/log/Printf.h"
#include "sendra/xfer/StringTable.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace enginetest;

namespace {

// Deterministic test data: byte i is (i*31 + i/256 + seed) mod 256. The i/256 term makes each
// 256-byte run differ from the one before, so data written at a wrong offset shows up. For
// example, i=0 gives 0 but i=256 gives 1 (31*256 is 0 mod 256, plus 1).
Bytes patterned(std::size_t length, int seed = 0) {
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] =
            static_cast<std::uint8_t>((i * 31 + i / 256 + static_cast<std::size_t>(seed)) & 0xFF);
    return b;
}

// Turns bytes into a std::string so they compare directly with what contentOf reads back from
// disk.
std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Modification time as whole seconds since the system-clock epoch, comparable with the stamps the
// terminal puts in its headers.
std::int64_t mtimeOf(const std::filesystem::path& p) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(std::filesystem::last_write_time(p))
                   .time_since_epoch())
        .count();
}

constexpr std::int64_t kStamp = 1262347200;  // 2010-01-01 12:00:00 UTC

}  // namespace

// A two-file Y-Modem batch in 128-byte blocks. The observer checks that storing a file comes
// before the ACK that confirms it.
TEST(Receiver, YModemBatchOfTwoFiles) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    const Bytes first = patterned(1000, 1);
    const Bytes second = patterned(3000, 2);
    TerminalSender t(b.line,
                     {{"first.txt", first, std::nullopt, kStamp},
                      {"second.dat", second, std::nullopt, kStamp + 60}},
                     {.use1k = false});
    // The ACK of a file's EOT means the file is stored.
    std::vector<bool> storedWhenConfirmed;
    // The observer sees the bytes the engine writes. A rise in filesConfirmed means an EOT was
    // just ACKed; the vector's size counts the confirmations already checked, so each one is
    // recorded once, the first against first.txt and the second against second.dat.
    t.setObserver([&](const Bytes&) {
        if (t.filesConfirmed() > storedWhenConfirmed.size())
            storedWhenConfirmed.push_back(std::filesystem::exists(
                b.dir / (storedWhenConfirmed.empty() ? "first.txt" : "second.dat")));
    });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_TRUE(t.finished());
    EXPECT_EQ(storedWhenConfirmed, (std::vector<bool>{true, true}));
    // 1000 bytes travel as eight 128-byte blocks, 1024 bytes; the 24 bytes of padding must be
    // gone.
    EXPECT_EQ(b.contentOf("first.txt"), text(first));  // cut to the announced length
    EXPECT_EQ(b.contentOf("second.dat"), text(second));
    EXPECT_EQ(mtimeOf(b.dir / "first.txt"), kStamp);
    EXPECT_EQ(mtimeOf(b.dir / "second.dat"), kStamp + 60);
    EXPECT_EQ(b.received.Paths(), (std::vector<std::string>{"first.txt", "second.dat"}));
    // EOT, NAK, EOT, ACK for each file.
    EXPECT_EQ(b.log.count("GOT_EOT"), 4);
    EXPECT_EQ(b.log.count("Received: "), 2);
    EXPECT_TRUE(b.log.hasPrefix("Received: first.txt ("));
    EXPECT_TRUE(b.log.has("ParseYModemBlock0 first.txt 2010.01.01 - 12:00:00 (GMT)"));
    EXPECT_EQ(b.progressTexts().front(), "Receiving first.txt (1000)");
    // One 0 per stored file; a failed file reports -1 instead, as the cancel and failure tests
    // expect.
    EXPECT_EQ(b.progress(kProgressFileEnd), (std::vector<std::intptr_t>{0, 0}));
    EXPECT_TRUE(b.showedStatus(ids::IDS_WAITING_TO_RECEIVE));
}

// Each case sends one file named abc.dat and checks its stored size against what the header's
// length field allows.
TEST(Receiver, AnnouncedLengthDecidesWhatIsKept) {
    const struct {
        const char* what;
        std::optional<std::string> fields;
        std::size_t sent;
        std::size_t kept;
    } cases[] = {
        {"length 1000 in eight 128-byte blocks", "1000", 1000, 1000},
        {"name only: unknown length keeps the padding", "", 1000, 1024},
        {"length 0 and one block of padding: an empty file", "0", 0, 0},
        {"length 0 and EOT at once: an empty file", "0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        const Bytes data = patterned(c.sent);
        // The pointers are compared, so this is true only for the third entry itself. That case
        // sends a block of padding for the empty file, while the fourth sends EOT at once.
        const bool paddingBlock = c.what == cases[2].what;
        TerminalSender t(b.line, {{"abc.dat", data, c.fields, 0}},
                         {.use1k = false, .emptyFileBlock = paddingBlock});
        EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);
        const std::string got = b.contentOf("abc.dat");
        // Without a length, 1000 bytes are kept as the full eight blocks, 1024 bytes.
        EXPECT_EQ(got.size(), c.kept);
        // Only the sent part is compared; any padding beyond it is covered by the size check
        // above.
        EXPECT_EQ(got.substr(0, c.sent), text(data));
    }
}

// X-Modem has no header. The save-name callback therefore gets an empty proposal and picks the
// name, and the file keeps every block byte.
TEST(Receiver, XModemFileKeepsItsPaddingAndEndsTheJob) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.engine.SetProtocol(PK_XMODEM);
    std::string proposed = "?";
    b.engine.SetSaveNameCallback([&](const std::string& name, const std::filesystem::path& dir) {
        proposed = name;
        EXPECT_EQ(dir, b.dir.path());
        return std::optional<std::filesystem::path>("target.bin");
    });
    // Under sh -c the first word after the script is $0, so the command copies the stored file to
    // the same path with .seen appended. The check on target.bin.seen shows that <p>/<f> names the
    // stored file.
    b.engine.SetupAutoExec("sh -c \"cp $0 $0.seen\" <p>/<f>");
    const Bytes data = patterned(300);
    TerminalSender t(b.line, {{"", data, std::nullopt, 0}}, {.headers = false, .use1k = false});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(proposed, "");
    EXPECT_EQ(t.invitationSeen(), NAK);  // checksum mode: no transmit has set CRC
    const std::string got = b.contentOf("target.bin");
    // 300 bytes need three 128-byte blocks, 384 bytes; the last 84 are the 0x1A padding, kept
    // since no length was announced.
    ASSERT_EQ(got.size(), 384u);
    EXPECT_EQ(got.substr(0, 300), text(data));
    EXPECT_EQ(got.substr(300), std::string(84, '\x1A'));
    // With no length known, the progress text shows the largest 32-bit int as the size.
    EXPECT_EQ(b.progressTexts().front(), "Receiving target.bin (2147483647)");
    EXPECT_EQ(b.progress(kProgressFileEnd), std::vector<std::intptr_t>{0});
    EXPECT_EQ(b.received.Paths(), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(b.contentOf("target.bin.seen"), got);  // AutoExec ran for the X-Modem file too
}

// Without a save-name callback the engine picks xmodem.dat and, since that exists, moves on to
// xmodem01.dat; the 10 bytes arrive as one 128-byte block.
TEST(Receiver, XModemWithoutAWindowNamesTheFileInTheTransferDirectory) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.engine.SetProtocol(PK_XMODEM);
    b.file("xmodem.dat", "an earlier file");
    TerminalSender t(b.line, {{"", patterned(10), std::nullopt, 0}}, {.headers = false});
    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);
    EXPECT_EQ(b.contentOf("xmodem.dat"), "an earlier file");
    EXPECT_EQ(b.contentOf("xmodem01.dat").size(), 128u);
}

// 300 blocks of 128 bytes push the block number past 255. Block 256 travels as number 0, so the
// repeated block 256 is logged as 0.
TEST(Receiver, RepeatedBlocksAcrossTheWrapAreAckedAndNotWrittenTwice) {
    EngineBench b(nullptr, 5);
    ASSERT_TRUE(b.open());
    const Bytes data = patterned(300 * 128);
    TerminalSender t(b.line, {{"big.bin", data, std::nullopt, 0}}, {.use1k = false});
    // Blocks 255 and 256 are each sent again after their ACK; the engine must ACK the copy without
    // appending it, which the content check proves.
    t.repeatAfterAck(255);
    t.repeatAfterAck(256);

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf("big.bin"), text(data));
    EXPECT_TRUE(b.log.has("GOT_REPEATED_BLOCK 255"));
    EXPECT_TRUE(b.log.has("GOT_REPEATED_BLOCK 0"));
}

namespace {

// Receives one patterned file whose block 2 carries the fault the first time it is sent,
// checks that the whole file arrived, and hands the bench and the terminal to `check`.
template <class Check>
void receiveWithFaultyBlock2(int kind, BlockFault fault, std::size_t length, Check check) {
    // A fresh bench per call, so the cases of a caller's table do not share a line, a log or a
    // directory.
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.engine.SetProtocol(kind);
    // A fixed name lets X-Modem, which sends no header, and Y-Modem store to the same file.
    b.engine.SetSaveNameCallback([](const std::string&, const std::filesystem::path&) {
        return std::optional<std::filesystem::path>("data.bin");
    });
    const Bytes data = patterned(length);
    // X-Modem gets no header block, matching the engine's protocol.
    TerminalSender t(b.line, {{"data.bin", data, std::nullopt, 0}}, {.headers = kind != PK_XMODEM});
    // Only the first attempt at block 2 is faulty, so the resend succeeds and the whole file must
    // arrive.
    t.setFault(
        [&](long n, int attempt) { return n == 2 && attempt == 1 ? fault : BlockFault::None; });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    // Cut to the sent length, since X-Modem keeps its padding.
    EXPECT_EQ(b.contentOf("data.bin").substr(0, length), text(data));
    check(b, t);
}

}  // namespace

// Each kind of damage to block 2 must be logged by its own name and answered by a NAK only after
// the line has been quiet for a second.
TEST(Receiver, CorruptBlocksAreAnsweredByNakAfterAQuietSecond) {
    const struct {
        const char* what;
        int kind;
        BlockFault fault;
        const char* logLine;
    } cases[] = {
        {"CRC", PK_YMODEM, BlockFault::BadCheck, "GOT_CRC_ERROR"},
        {"checksum", PK_XMODEM, BlockFault::BadCheck, "GOT_CHECKSUM_ERROR"},
        {"complement", PK_YMODEM, BlockFault::BadComplement, "GOT_UNMATCHED_BLOCK_NUMBERS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        receiveWithFaultyBlock2(c.kind, c.fault, 2000, [&](EngineBench& b, TerminalSender& t) {
            EXPECT_TRUE(b.log.has(c.logLine));
            TerminalSender::Sent faulty;
            // The last matching entry is taken; block 2's first attempt appears once.
            for (const auto& s : t.sent())
                if (s.n == 2 && s.attempt == 1) faulty = s;
            // The first NAK the terminal got after that block's write.
            const auto nak = t.timeOf(NAK, faulty.afterWrite);
            ASSERT_TRUE(nak.has_value());
            // At least the quiet second, and within half a second more.
            EXPECT_GE(*nak - faulty.time, 1s);
            EXPECT_LT(*nak - faulty.time, 1500ms);
        });
    }
}

// A block split into pieces is taken as soon as it is whole; a block missing its check fails the
// check and is refused.
TEST(Receiver, BlocksInPiecesAreTakenAndAMissingCheckIsNaked) {
    const struct {
        const char* what;
        int kind;
        BlockFault fault;
        const char* error;  // logged when the block was refused; null: taken at once
    } cases[] = {
        {"1K pieces", PK_YMODEM, BlockFault::Pieces, nullptr},
        {"128 pieces", PK_XMODEM, BlockFault::Pieces, nullptr},
        {"no CRC", PK_YMODEM, BlockFault::NoCheck, "GOT_CRC_ERROR"},
        {"no checksum", PK_XMODEM, BlockFault::NoCheck, "GOT_CHECKSUM_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        receiveWithFaultyBlock2(c.kind, c.fault, 3000, [&](EngineBench& b, TerminalSender&) {
            if (c.error) {
                EXPECT_TRUE(b.log.has(c.error));
            } else {
                // Pieces must not cost a purge and NAK round.
                EXPECT_FALSE(b.log.has("SendNakPurgePhase"));  // every block taken at once
            }
        });
    }
}

// Every copy of block 2 is replaced by cancels, so the receive ends at the first one.
TEST(Receiver, TwoCancelsEndTheReceive) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"data.bin", patterned(2000), std::nullopt, 0}}, {});
    t.setFault([](long n, int) { return n == 2 ? BlockFault::Cancel : BlockFault::None; });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

    EXPECT_TRUE(b.log.has("GOT_TWO_CANCELS"));
    EXPECT_TRUE(b.log.has("Aborted by Veltrix"));
    EXPECT_TRUE(b.log.has("BadRX: data.bin"));
    EXPECT_TRUE(b.showedStatus(ids::IDS_ABORTED_BY_VELTRIX));
    // -1 marks the one file as failed, and nothing is recorded as received.
    EXPECT_EQ(b.progress(kProgressFileEnd), std::vector<std::intptr_t>{-1});
    EXPECT_TRUE(b.received.IsEmpty());
}

// A single receive whose time-out is shorter than one invitation round ends without sending C,
// within a second of virtual time.
TEST(Receiver, SingleReceiveTimeoutBelowOneRoundSendsNoInvitation) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = 0});  // a silent terminal
    b.engine.SetSingleReceiveTimeout(3000);

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

    EXPECT_EQ(t.countSingle(CRC_INVITE), 0);
    EXPECT_TRUE(b.log.has("GOT_NOTHING"));
    EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_RECEIVED));
    EXPECT_LT(b.seconds(), 1.0);
}

// Continuous receives from a silent terminal, where invitations go out every 5 s. 30 s gives six C
// invitations before the time-out. With 150 s the 20-invitation limit comes first: 9 C plus 11 NAK
// is 20, and 20 times 5 s is about 100 s.
TEST(Receiver, ContinuousTimeouts) {
    const struct {
        int timeoutMs;
        XferResult result;
        int crcInvitations;
        int nakInvitations;
        double seconds;
    } cases[] = {
        {30000, result::CONTINUOUS_TIMED_OUT, 6, 0, 30},
        // The 20-invitation limit comes first; after 9 unanswered C the receiver tries NAK.
        {150000, result::NOT_RECEIVED, 9, 11, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {.invitation = 0});  // a silent terminal
        b.engine.SetContinuousTimeout(c.timeoutMs);

        // true selects continuous mode.
        EXPECT_EQ(b.engine.ReceiveFiles(true), c.result);

        EXPECT_EQ(t.countSingle(CRC_INVITE), c.crcInvitations);
        EXPECT_EQ(t.countSingle(NAK), c.nakInvitations);
        EXPECT_NEAR(b.seconds(), c.seconds, 0.5);
        if (c.result == result::CONTINUOUS_TIMED_OUT) {
            EXPECT_TRUE(b.log.has("Continuous mode exits by timeout:  30000"));
            EXPECT_TRUE(b.showedStatus(ids::IDS_CONTINUOUS_TERMINATED));
        } else {
            EXPECT_TRUE(b.log.has("GOT_NOTHING"));
        }
    }
}

// With no continuous time-out the engine goes on inviting after the file. The observer counts the
// lone C invitations after the file and stops the engine at the 30th, about 150 s in. A stop while
// waiting idle ends the job with OK.
TEST(Receiver, EndlessContinuousWaitEndsCleanlyOnStop) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    const Bytes data = patterned(500);
    TerminalSender t(b.line, {{"one.txt", data, std::nullopt, 0}}, {});
    int idleInvitations = 0;
    t.setObserver([&](const Bytes& bytes) {
        if (t.finished() && bytes == Bytes{CRC_INVITE} && ++idleInvitations == 30)
            b.engine.RequestStop();
    });

    EXPECT_EQ(b.engine.ReceiveFiles(true), result::OK);

    EXPECT_EQ(b.contentOf("one.txt"), text(data));
    EXPECT_EQ(idleInvitations, 30);  // every 5 s, past the 20-round limit
    EXPECT_GE(b.seconds(), 145.0);
    EXPECT_TRUE(b.log.has("Exit from continuous mode"));
    EXPECT_FALSE(b.log.hasPrefix("BadRX"));
}

// OPT_WARN and an existing file raise the overwrite question. No answer is given, so the job ends
// with USER_ABORT after at least 60 s and leaves the old file as it was.
TEST(Receiver, UnansweredOverwriteQuestionAbortsTheJob) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.file("data.bin", "keep me");
    b.engine.SetOptions(OPT_WARN);
    TerminalSender t(b.line, {{"data.bin", patterned(100), std::nullopt, 0}}, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::USER_ABORT);

    const auto asked = b.messages(WM_XFER_OVERWRITE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "data.bin");
    EXPECT_GE(b.seconds(), 60.0);
    EXPECT_EQ(b.contentOf("data.bin"), "keep me");
    EXPECT_TRUE(b.log.has("Aborted by user"));
    EXPECT_TRUE(b.showedStatus(ids::IDS_ABORTED_BY_USER));
}

TEST(Receiver, OverwriteAnsweredWithABackup) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    // The answer sets the one-time backup bit and then the answer event; the engine reads the
    // option after the event wakes it.
    b.sink.setAnswer([&](const WindowMessage& m) {
        if (m.message != WM_XFER_OVERWRITE) return;
        b.engine.SetOptions(b.engine.Options() | OPT_BACKUP_ONCE);  // "Create a backup copy"
        b.engine.AnswerEvent().set();
    });
    b.file("data.bin", "old");
    b.engine.SetOptions(OPT_WARN);
    const Bytes data = patterned(100);
    TerminalSender t(b.line, {{"data.bin", data, std::nullopt, 0}}, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.messages(WM_XFER_OVERWRITE).size(), 1u);
    EXPECT_EQ(b.contentOf("data.bin"), text(data));
    // The old content moves to the first backup name before the new file takes data.bin.
    EXPECT_EQ(b.contentOf("data.bin.BAK0"), "old");
    EXPECT_EQ(b.engine.Options(), OPT_WARN);  // the one-time backup bit is used up
    EXPECT_LT(b.seconds(), 10.0);
}

// Eleven versions, v0 to v10, arrive over an existing r.txt with OPT_BACKUP on. Each arrival
// shifts the backups up by one, and only ten are kept. After v10, BAK0 holds v9 and BAK9 holds v0;
// "old" has dropped off the end and BAK10 never appears.
TEST(Receiver, BackupsRotateFromBak0ToBak9) {
    EngineBench b(nullptr, 3);
    ASSERT_TRUE(b.open());
    b.file("r.txt", "old");
    b.engine.SetOptions(OPT_BACKUP);
    std::vector<TerminalSender::File> files;
    for (int i = 0; i <= 10; ++i)
        files.push_back({"r.txt", bytesOf("v" + std::to_string(i)), std::nullopt, 0});
    TerminalSender t(b.line, files, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf("r.txt"), "v10");
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(b.contentOf("r.txt.BAK" + std::to_string(i)), "v" + std::to_string(9 - i));
    EXPECT_FALSE(std::filesystem::exists(b.dir / "r.txt.BAK10"));
}

// Names with path parts are reduced to their last component, and nothing is created outside the
// transfer directory or beside the file.
TEST(Receiver, ReceivedNamesStayInTheTransferDirectory) {
    const struct {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"../x", "x"}, {"/etc/x", "x"}, {"a/b", "b"}, {"C:\\DATA\\REPORT.TXT", "REPORT.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalSender t(b.line, {{c.sent, bytesOf("data"), std::nullopt, 0}}, {});
        EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);
        EXPECT_EQ(b.contentOf(c.stored), "data");
        EXPECT_EQ(b.received.Paths(), std::vector<std::string>{c.stored});
        std::size_t entries = 0;
        // Only data was stored: no directories, temporary files or backups remain.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(b.dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

// ".." reduces to an empty name, so the file is refused and the job reports it not received.
TEST(Receiver, NameWithNothingUsableIsRefused) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"..", bytesOf("data"), std::nullopt, 0}}, {});
    EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);
    EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_RECEIVED));
    EXPECT_TRUE(b.log.hasPrefix("BadRX: "));
}

// A non-zero exit from AutoExec is logged with its code and shown, but the batch goes on, so both
// files are stored and copied.
TEST(Receiver, AutoExecRunsAfterEachFileAndANonZeroExitGoesOn) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.engine.SetupAutoExec("sh -c \"cp $0 $0.seen; exit 3\" <p>/<f>");
    TerminalSender t(
        b.line,
        {{"a.txt", bytesOf("A"), std::nullopt, 0}, {"b.txt", bytesOf("B"), std::nullopt, 0}}, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf("a.txt.seen"), "A");
    EXPECT_EQ(b.contentOf("b.txt.seen"), "B");
    EXPECT_EQ(b.log.count("AutoExec returned  3"), 2);
    EXPECT_TRUE(b.showedStatus(ids::IDS_RUNNING_AUTOEXEC));
    EXPECT_TRUE(b.showedStatus(ids::IDS_AUTOEXEC_FAILED));
}

TEST(Receiver, AutoExecThatCannotStartEndsTheJob) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    // A command that cannot start ends the job after the first file, before b.txt is stored.
    b.engine.SetupAutoExec("no-such-program-here <f>");
    TerminalSender t(
        b.line,
        {{"a.txt", bytesOf("A"), std::nullopt, 0}, {"b.txt", bytesOf("B"), std::nullopt, 0}}, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::AUTOEXEC_NOT_FOUND);

    EXPECT_EQ(b.contentOf("a.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(b.dir / "b.txt"));
    EXPECT_TRUE(b.log.hasPrefix("AutoExec could not run: "));
    EXPECT_TRUE(b.showedStatus(ids::IDS_AUTOEXEC_NOT_FOUND));
    EXPECT_EQ(t.received().back(), BS);  // the cancel sequence went out
}

namespace {

// Every entry of the transfer directory, by name.
std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's cancel sequence as Bytes, for comparing with what the terminal received.
Bytes cancelSequence() {
    return Bytes(kCancelSequence.begin(), kCancelSequence.end());
}

// The last n bytes, or all of them when fewer were received; min keeps the start inside the
// vector.
Bytes lastBytes(const Bytes& all, std::size_t n) {
    return Bytes(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
}

}  // namespace

// Noise from block 2 on keeps the line busy, so a NAK that waits for quiet would wait forever. A
// stop at 20 s must end the job within half a second and leave no partial file.
TEST(Receiver, StopEndsTheWaitUnderSteadyNoise) {
    // A broken block start, then bytes that never stop: the NAK's wait for a quiet line
    // must still see the stop.
    EngineBench b(nullptr, 5);
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"data.bin", patterned(3000), std::nullopt, 0}}, {.use1k = false});
    t.setFault([](long n, int) { return n == 2 ? BlockFault::Noise : BlockFault::None; });
    // Runs on the virtual clock once 20 s have passed on the line.
    b.line.at(20s, [&](MemoryLine&) { b.engine.RequestStop(); });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::USER_ABORT);

    EXPECT_GE(b.seconds(), 20.0);
    EXPECT_LT(b.seconds(), 20.5);
    EXPECT_TRUE(b.log.has("BadRX: data.bin"));
    EXPECT_FALSE(std::filesystem::exists(b.dir / "data.bin"));
}

// Without a stop, the NAK goes out anyway, and the retries at block 2 run out in under 300 s of
// virtual time.
TEST(Receiver, NoiseThatNeverStopsStillEndsTheFile) {
    // Without a stop the NAK goes out after a while all the same, and the attempts run out.
    EngineBench b(nullptr, 3);
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"data.bin", patterned(3000), std::nullopt, 0}}, {.use1k = false});
    t.setFault([](long n, int) { return n == 2 ? BlockFault::Noise : BlockFault::None; });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

    EXPECT_LT(b.seconds(), 300.0);
    EXPECT_TRUE(b.log.has("BadRX: data.bin"));
}

// The engine's ACK of block 3 is dropped on its first attempt, so the terminal waits. The engine,
// hearing nothing, NAKs; the terminal sends block 3 again, which is logged as repeated and not
// written twice.
TEST(Receiver, LostAckIsRecoveredByNak) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    const Bytes data = patterned(2000);
    TerminalSender t(b.line, {{"data.bin", data, std::nullopt, 0}}, {.use1k = false});
    t.setFault([](long n, int attempt) {
        return n == 3 && attempt == 1 ? BlockFault::LoseAnswer : BlockFault::None;
    });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf("data.bin"), text(data));
    EXPECT_TRUE(b.log.has("GOT_REPEATED_BLOCK 3"));
    TerminalSender::Sent lost;
    for (const auto& s : t.sent())
        if (s.n == 3 && s.attempt == 1) lost = s;
    const auto nak = t.timeOf(NAK, lost.afterWrite + 1);  // after the lost ACK
    ASSERT_TRUE(nak.has_value());
    // The NAK for a lost ACK comes 1.5 to 2 s after the block, later than the one-second wait
    // after a damaged block.
    EXPECT_GE(*nak - lost.time, 1500ms);
    EXPECT_LT(*nak - lost.time, 2s);
    EXPECT_LT(b.seconds(), 10.0);
}

// Three ways a file fails at block 3. Each must leave the old data.bin untouched, with no
// temporary file, no AutoExec and no confirmation, and end with the cancel sequence. With silence,
// three 15-second net time-outs add up to the 45 s checked from the last ACK.
TEST(Receiver, FailedFileLeavesTheOldOneAndNothingElse) {
    const struct {
        const char* what;
        std::optional<std::string> fields;
        BlockFault fault;  // at block 3
        double seconds;    // 0: not checked
    } cases[] = {
        // A file that shrank while it was sent: its EOT is not confirmed, it is cancelled.
        {"shorter than announced", "3000", BlockFault::None, 0},
        {"three net time-outs mid-file", std::nullopt, BlockFault::Silence, 45},
        {"cancel mid-file", std::nullopt, BlockFault::Cancel, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        b.file("data.bin", "old content");
        // AutoExec would create autoexec.ran; the directory check shows it never ran for the
        // failed file.
        b.engine.SetupAutoExec("sh -c \"touch $0\" <p>/autoexec.ran");
        TerminalSender t(b.line, {{"data.bin", patterned(1000), c.fields, 0}}, {.use1k = false});
        // The fault hits every attempt at block 3, so no retry rescues the file.
        t.setFault([&](long n, int) { return n == 3 ? c.fault : BlockFault::None; });
        platform::Duration lastGood{};
        // Time of the engine's last ACK, where the silent waits start.
        t.setObserver([&](const Bytes& bytes) {
            if (bytes == Bytes{ACK}) lastGood = b.clock.now();
        });

        EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

        EXPECT_EQ(b.contentOf("data.bin"), "old content");
        EXPECT_EQ(entriesOf(b.dir.path()), std::vector<std::string>{"data.bin"});
        EXPECT_TRUE(b.log.has("BadRX: data.bin"));
        EXPECT_TRUE(b.received.IsEmpty());
        EXPECT_EQ(b.progress(kProgressFileEnd), std::vector<std::intptr_t>{-1});
        EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_RECEIVED) ||
                    b.showedStatus(ids::IDS_ABORTED_BY_VELTRIX));
        // The job ends by cancelling the sender.
        EXPECT_EQ(lastBytes(t.received(), kCancelSequence.size()), cancelSequence());
        EXPECT_EQ(t.filesConfirmed(), 0u);
        if (c.seconds > 0) {
            const double waited = std::chrono::duration<double>(b.clock.now() - lastGood).count();
            EXPECT_GE(waited, c.seconds);
            EXPECT_LT(waited, c.seconds + 1);
        }
    }
}

// DSR changes during block 3 and the terminal then falls silent. The engine reports the undocking
// hint and clears DsrChanged afterwards.
TEST(Receiver, UndockedTerminalGetsTheHint) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"data.bin", patterned(1000), std::nullopt, 0}}, {.use1k = false});
    t.setFault([&](long n, int) {
        if (n != 3) return BlockFault::None;
        b.line.setDsr(true);
        // Waits until the engine has seen the change before the silence starts, so the undocking
        // is counted during this block.
        EXPECT_TRUE(EngineBench::eventually([&] { return b.engine.DsrChanged(); }));
        return BlockFault::Silence;  // the terminal left the cradle
    });
    platform::Duration lastGood{};
    t.setObserver([&](const Bytes& bytes) {
        if (bytes == Bytes{ACK}) lastGood = b.clock.now();
    });

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

    EXPECT_TRUE(b.showedStatus(ids::IDS_RETURN_VELTRIX));
    EXPECT_TRUE(b.log.has("Veltrix undocked?"));
    EXPECT_EQ(b.progressTexts().back(), "Receiving data.bin (1000)");
    EXPECT_FALSE(b.engine.DsrChanged());
    // The undocking counts as a time-out of its own: two silent waits instead of three.
    const double waited = std::chrono::duration<double>(b.clock.now() - lastGood).count();
    // Two 15-second waits, against three in the silence case above.
    EXPECT_GE(waited, 30.0);
    EXPECT_LT(waited, 31.0);
}

// Stray bytes before the first header, or a header with a damaged start byte. Both must cost one
// purge-and-ask round, not a long time-out; under 10 s and no EXC_WRONG_DATA shows that.
TEST(Receiver, StrayBytesWhereAHeaderIsExpected) {
    // One stray byte is line noise; more, or a header whose start byte was hit by a bit
    // error (the rest of it is all stray bytes), are purged and the header is asked for
    // again, as for a damaged data block.
    const struct {
        const char* what;
        Bytes stray;
        bool damageHeaderStart;
    } cases[] = {
        {"one stray byte", {0x55}, false},
        {"two stray bytes", {0x55, 0x55}, false},
        {"the header's start byte damaged", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalSender t(b.line,
                         {{"data.bin", patterned(3000), std::nullopt, 0},
                          {"two.bin", patterned(100, 2), std::nullopt, 0}},
                         {.beforeHeader = c.stray, .damageHeaderStart = c.damageHeaderStart});

        EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

        EXPECT_EQ(b.contentOf("data.bin"), text(patterned(3000)));
        EXPECT_EQ(b.contentOf("two.bin"), text(patterned(100, 2)));
        EXPECT_FALSE(b.log.has("EXC_WRONG_DATA"));
        EXPECT_LT(b.seconds(), 10.0);
    }
}

// A file that cannot be created is logged under the name the sender announced. Control bytes are
// written escaped, so "\n/.." appears with \x0A. A missing transfer directory fails the same way.
TEST(Receiver, FileThatCannotBeCreatedIsReportedByItsAnnouncedName) {
    const struct {
        const char* name;
        bool missingDirectory;
        const char* line;
    } cases[] = {
        {"..", false, "BadRX: .."},
        {"\n/..", false, "BadRX: \\x0A/.."},
        {"data.bin", true, "BadRX: data.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EngineBench b;
        ASSERT_TRUE(b.open());
        if (c.missingDirectory) b.engine.SetupDirectory((b.dir / "gone").string());
        TerminalSender t(b.line, {{c.name, bytesOf("data"), std::nullopt, 0}}, {});

        EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

        EXPECT_TRUE(b.log.has(c.line));
        EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_RECEIVED));
    }
}

// Names with a newline or CSI must not start a forged log line or reach the log or progress text
// as a raw 0x9B.
TEST(Receiver, NamesFromTheLineCannotForgeLogLines) {
    // Nor drive the terminal that shows the log or the progress line: C1 controls (CSI as
    // U+009B, or as a raw byte for an 8-bit terminal) go the way of the C0 ones.
    const struct {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"a\n[0] Received: forged.txt", "a_[0] Received: forged.txt"},
        {"a\xC2\x9B[2Jb", "a_[2Jb"},
        {"raw\x9B[31m", "raw_[31m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalSender t(b.line, {{c.sent, bytesOf("data"), std::nullopt, 0}}, {});

        EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

        EXPECT_EQ(b.contentOf(c.stored), "data");
        EXPECT_EQ(b.log.count("Received: "), 1);
        for (const std::string& line : b.log.rawLines()) {
            // Every raw log line must begin with the engine's own '[' prefix, so no text from the
            // name begins a line.
            EXPECT_EQ(line.front(), '[') << line;
            EXPECT_EQ(line.find('\x9B'), std::string::npos) << line;
        }
        for (const std::string& shown : b.progressTexts())
            EXPECT_EQ(shown.find('\x9B'), std::string::npos) << shown;
    }
}

// Header times past what the file clock holds, or negative, are ignored. The file keeps the time
// it was written at, within an hour of now.
TEST(Receiver, HeaderTimesBeyondTheFileClockAreIgnored) {
    for (const char* fields : {"4 1000000000000", "4 7777777777777777777777", "4 -5"}) {
        SCOPED_TRACE(fields);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalSender t(b.line, {{"t.bin", bytesOf("data"), std::string(fields), 0}}, {});

        EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

        EXPECT_EQ(b.contentOf("t.bin"), "data");
        // The host's real time, since the stored mtime comes from the real file system and not the
        // virtual clock.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        EXPECT_LT(std::abs(mtimeOf(b.dir / "t.bin") - now), 3600);  // as written, not garbage
    }
}

TEST(Receiver, XModemWithoutAWindowNeverReplacesAFile) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.engine.SetProtocol(PK_XMODEM);
    b.file("xmodem.dat", "old");
    // xmodem.dat and xmodem01 to xmodem99 are all taken, so the next free name is xmodem100.dat.
    for (int i = 1; i <= 99; ++i) b.file(Printf("xmodem%02d.dat", i), "old");
    TerminalSender t(b.line, {{"", patterned(10), std::nullopt, 0}}, {.headers = false});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf("xmodem100.dat").size(), 128u);
    EXPECT_EQ(b.contentOf("xmodem.dat"), "old");
    EXPECT_EQ(b.contentOf("xmodem99.dat"), "old");
    EXPECT_EQ(b.received.Paths(), std::vector<std::string>{"xmodem100.dat"});
}

// In a folder others may write to, another user swaps the temporary ".sendra-" file for a
// link to a file of the victim's (or for a file of their own) while the data comes in. The
// received file is finished through what was opened: the victim's file keeps its length and
// time, the swapped entry never takes the real name, and the file that was there stays.
TEST(Receiver, TemporaryFileSwappedMidTransferIsNotFinishedOrInstalled) {
    namespace fs = std::filesystem;
    // Each pass swaps the temporary file for a link to a file elsewhere, or for a different file,
    // while the data is coming in.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "swapped for a link" : "swapped for another file");
        EngineBench b(nullptr, 3);
        ASSERT_TRUE(b.open());
        b.engine.SetOptions(OPT_BACKUP);
        b.file("data.bin", "old");
        testsupport::TempDir elsewhere;
        const fs::path victim = elsewhere / "victim.txt";
        testsupport::writeFile(victim, std::string(1400, 'v'));
        // A fixed time for the victim's file, checked later to prove it was never touched.
        const auto victimTime = fs::file_time_type(std::chrono::hours(24 * 365 * 30));
        fs::last_write_time(victim, victimTime);
        TerminalSender t(b.line, {{"data.bin", patterned(300), std::string("5 0"), kStamp}},
                         {.use1k = false});
        std::string temporary;
        // On the first engine output after the temporary file appears, it is renamed away and
        // replaced at the same name. The early return keeps this to one swap.
        t.setObserver([&](const Bytes&) {
            if (!temporary.empty()) return;
            for (const auto& e : fs::directory_iterator(b.dir.path())) {
                const std::string name = e.path().filename().string();
                if (!name.starts_with(".sendra-")) continue;
                temporary = name;
                fs::rename(e.path(), b.dir / "taken-away");
                if (link)
                    fs::create_symlink(victim, e.path());
                else
                    testsupport::writeFile(e.path(), std::string(1400, 'o'));
            }
        });

        // The job fails instead of finishing or installing the swapped entry.
        EXPECT_EQ(b.engine.ReceiveFiles(false), result::NOT_RECEIVED);

        ASSERT_FALSE(temporary.empty());
        EXPECT_EQ(testsupport::readFile(victim), std::string(1400, 'v'));
        EXPECT_EQ(fs::last_write_time(victim), victimTime);
        EXPECT_FALSE(fs::is_symlink(b.dir / "data.bin"));
        EXPECT_EQ(b.contentOf("data.bin"), "old");
        // No backup was made, since the new file never took data.bin.
        EXPECT_FALSE(fs::exists(b.dir / "data.bin.BAK0"));
        // What the other user put there is theirs and stays; ours went with them.
        EXPECT_EQ(fs::is_symlink(b.dir / temporary), link);
        if (!link) {
            EXPECT_EQ(b.contentOf(temporary), std::string(1400, 'o'));
        }
        EXPECT_TRUE(b.log.has("BadRX: data.bin"));
        EXPECT_TRUE(b.received.IsEmpty());
    }
}

// A peer never places a hidden file: with the overwrite warning off, "..\.profile" does not
// replace the user's ~/.profile; the file arrives visible, its leading dot mapped like
// other characters a name may not keep.
TEST(Receiver, HiddenNamesArriveVisible) {
    // An existing ~/.profile-like file stays, and the received one arrives as _profile without an
    // overwrite question.
    EngineBench b;
    ASSERT_TRUE(b.open());
    b.file(".profile", "mine");
    TerminalSender t(b.line, {{"..\\.profile", bytesOf("export EVIL=1\n"), std::nullopt, 0}}, {});

    EXPECT_EQ(b.engine.ReceiveFiles(false), result::OK);

    EXPECT_EQ(b.contentOf(".profile"), "mine");
    EXPECT_EQ(b.contentOf("_profile"), "export EVIL=1\n");
    EXPECT_EQ(b.received.Paths(), std::vector<std::string>{"_profile"});
    EXPECT_TRUE(b.log.has("Received name \"..\\.profile\" stored as \"_profile\""));
    EXPECT_TRUE(b.messages(WM_XFER_OVERWRITE).empty());
}

// The announced length is kept at the end (the padding and a file that grew while it was
// sent are cut); a sender that runs on far past it is stopped, and nothing of it stays.
TEST(Receiver, SenderRunningFarPastTheAnnouncedLengthIsStopped) {
    // Without a length (none, or 0) the bound is the folder's free space less a reserve.
    constexpr std::size_t kRoom = 64 * 1024;
    // The reserve plus 64 KiB leaves a bound of 65536 bytes for files without a length, the figure
    // in the refusal text.
    const auto freeSpace = static_cast<std::uintmax_t>(kFreeSpaceReserve) + kRoom;
    const char* const huge = "9223372036854775807 0";
    const char* const noLength =
        "No length announced: more than 65536 bytes (the free space less a reserve, at most "
        "1073741824): file refused";
    // With 1K blocks, the third case's 3000 bytes arrive as three 1024-byte blocks, 3072 bytes,
    // which is why the short-file message names 3072.
    const struct {
        const char* what;
        const char* fields;
        std::size_t sent;
        XferResult result;
        const char* line;  // the log line that tells why
    } cases[] = {
        {"up to the allowance: cut", "10 0", 10 + static_cast<std::size_t>(kOverrunAllowance) - 10,
         result::OK, nullptr},
        {"one block beyond: refused", "10 0", static_cast<std::size_t>(kOverrunAllowance) + 1024,
         result::NOT_RECEIVED, "More than 1048576 bytes past the announced 10: file refused"},
        // The allowance is not added to a length as large as a peer likes.
        {"the largest length: short, not overrun", huge, 3000, result::NOT_RECEIVED,
         "Only 3072 of 9223372036854775807 bytes received"},
        {"no length, within the free space", "", kRoom, result::OK, nullptr},
        {"no length, beyond the free space", "", kRoom + 1024, result::NOT_RECEIVED, noLength},
        {"length 0, beyond the free space", "0 0", kRoom + 1024, result::NOT_RECEIVED, noLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b(nullptr, 3);
        ASSERT_TRUE(b.open());
        // A fixed free space, so the bound does not depend on the host's disk.
        b.engine.SetFreeSpaceProbe(
            [&](const std::filesystem::path&) -> std::optional<std::uintmax_t> {
                return freeSpace;
            });
        const Bytes data = patterned(c.sent);
        TerminalSender t(b.line, {{"grow.log", data, std::string(c.fields), 0}}, {});

        EXPECT_EQ(b.engine.ReceiveFiles(false), c.result);

        if (c.result == result::OK) {
            // Only "10 0" announces a length shorter than the data; the other accepted cases keep
            // everything sent.
            const std::size_t kept = std::string(c.fields) == "10 0" ? 10 : data.size();
            EXPECT_EQ(b.contentOf("grow.log"), text(Bytes(data.begin(), data.begin() + kept)));
        } else {
            // A refused file leaves nothing in the directory, not even a temporary file.
            EXPECT_TRUE(entriesOf(b.dir.path()).empty());
            EXPECT_TRUE(b.log.has(c.line));
            EXPECT_TRUE(b.log.has("BadRX: grow.log"));
            EXPECT_EQ(lastBytes(t.received(), kCancelSequence.size()), cancelSequence());
        }
    }
    // A length as large as the field holds: adding the allowance to it would overflow and
    // refuse the first block.
    EngineBench b(nullptr, 3);
    // One last check on its own bench: with the largest length, the first block must not be
    // reported as an overrun.
    ASSERT_TRUE(b.open());
    TerminalSender t(b.line, {{"huge.log", patterned(2048), std::string("9223372036854775807 0"), 0}},
                     {});
    // The result is not checked here; only the absence of the overrun line matters.
    b.engine.ReceiveFiles(false);
    EXPECT_FALSE(b.log.hasPrefix("More than 1048576 bytes past the announced"));
}

TEST(Receiver, EotWhereAHeaderIsExpected) {
    // An EOT where a header belongs is mostly the last file's EOT again (the sender missed
    // our ACK): ACKed again, and the batch goes on. After blocks that were not the header,
    // it ends a file that went past unreceived: a streaming sender whose header arrived
    // damaged takes our NAK for the data invitation and streams the file without waiting.
    // Confirming that EOT would end the job with 0 and without the file.
    struct Quiet : ScriptedTerminal {
        using ScriptedTerminal::ScriptedTerminal;
        // The terminal ignores whatever the engine sends and only plays the bytes scheduled on the
        // line.
        void onBytes(const Bytes&) override {}
    };
    const struct {
        const char* what;
        bool fileWentPast;
        bool strayStart;  // a stray start byte and noise before the repeated EOT
    } cases[] = {
        {"a repeated EOT alone", false, false},
        {"an EOT after a file whose header was damaged", true, false},
        // A start byte whose number and complement disagree made no block.
        {"a repeated EOT behind a stray start byte", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        b.engine.SetProtocol(PK_YMODEM_G);
        Quiet t(b.line);
        if (c.fileWentPast) {
            // Flipping bits in the last byte, part of the check, damages the header so that the
            // engine does not take it.
            Bytes header = frameBlock(0, headerData("lost.bin", "2048 0"), true);
            header.back() ^= 0x5A;
            b.line.writeAfter(1s, header);
            Bytes stream = frameBlock(1, patterned(1024, 1), true);
            const Bytes second = frameBlock(2, patterned(1024, 2), true);
            stream.insert(stream.end(), second.begin(), second.end());
            stream.push_back(EOT);
            b.line.writeAfter(3s, stream);
            b.line.writeAfter(8s, {EOT});  // the sender's EOT again, after its wait
        } else if (c.strayStart) {
            b.line.writeAfter(500ms, {SOH, 0x55, 0x55});
            b.line.writeAfter(4s, {EOT});
        } else {
            b.line.writeAfter(1s, {EOT});
        }
        // An empty header block 0 ends the batch in every case.
        b.line.writeAfter(10s, frameBlock(0, Bytes(128, 0), true));  // the batch ends

        const XferResult r = b.engine.ReceiveFiles(false);

        EXPECT_EQ(r, c.fileWentPast ? result::NOT_RECEIVED : result::OK);
        EXPECT_EQ(b.log.has("EOT after blocks where a header was expected"), c.fileWentPast);
        EXPECT_FALSE(std::filesystem::exists(b.dir / "lost.bin"));
        // What the engine wrote at the EOT's time: an ACK, or nothing.
        bool ackedEot = false;
        // Looks for an ACK written at exactly the time the EOT arrived on the virtual clock.
        for (const NearWrite& w : t.writes())
            ackedEot |= w.time == (c.fileWentPast ? 8s
                                   : c.strayStart ? 4s
                                                  : 1s) &&
                        w.bytes == Bytes{ACK};
        EXPECT_EQ(ackedEot, !c.fileWentPast);
    }
}
