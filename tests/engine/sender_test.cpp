// The sender against a scripted terminal on the in-memory line, on a virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "EngineBench.h"
#include "ScriptedTerminal.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/StringTable.h"
#include "support/AsNobody.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace enginetest;

namespace {

std::string patternedText(std::size_t length) {
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Records the message boxes the engine shows.
struct BoxRecorder : IMessageBoxHandler {
    BoxRecorder() { SetMessageBoxHandler(this); }
    ~BoxRecorder() override { SetMessageBoxHandler(nullptr); }
    int show(const std::string& text, unsigned) override {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

}  // namespace

TEST(Sender, BlockSizesFollowTheFileLength) {
    const struct {
        std::size_t length;
        std::vector<std::size_t> blocks;
    } cases[] = {
        {1025, {1024, 128}},
        {1024, std::vector<std::size_t>(8, 128)},
        {2500, {1024, 1024, 128, 128, 128, 128}},
        {0, {}},  // header, then EOT at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {});
        t.start();
        const std::string content = patternedText(c.length);
        b.file("data.bin", content);
        b.queue.Add("data.bin");

        EXPECT_EQ(b.engine.XmitFiles(), result::OK);

        const auto frames = t.frames();
        ASSERT_GE(frames.size(), 2u);          // the header and the empty header at least
        EXPECT_EQ(frames.front().start, SOH);  // the header always goes as 128 bytes
        EXPECT_EQ(frames.front().number, 0);
        std::vector<std::size_t> sizes;
        for (std::size_t i = 1; i + 1 < frames.size(); ++i) sizes.push_back(frames[i].data.size());
        EXPECT_EQ(sizes, c.blocks);
        EXPECT_TRUE(t.batchEnded());
        // Each block leaves in one write: pieces would leave the line idle between them.
        std::size_t wholeFrames = 0;
        for (const NearWrite& w : t.writes())
            wholeFrames += w.bytes.size() == 3 + 1024 + 2 || w.bytes.size() == 3 + 128 + 2;
        EXPECT_EQ(wholeFrames, frames.size());

        const auto files = t.files();
        ASSERT_EQ(files.size(), 1u);
        const auto status = std::filesystem::last_write_time(b.dir / "data.bin");
        const auto mtime = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::file_clock::to_sys(status).time_since_epoch())
                               .count();
        char fields[64];
        std::snprintf(fields, sizeof fields, "%zu %llo", c.length,
                      static_cast<unsigned long long>(mtime));
        EXPECT_EQ(files[0].header, std::string("data.bin") + '\0' + fields);
        std::string data(files[0].data.begin(), files[0].data.end());
        EXPECT_EQ(data.substr(0, c.length), content);
        EXPECT_EQ(data.find_first_not_of('\x1A', c.length), std::string::npos);

        EXPECT_EQ(b.progressTexts().front(),
                  "Xmitting data.bin (" + std::to_string(c.length) + ")");
        EXPECT_EQ(b.progress(kProgressFileStart),
                  std::vector<std::intptr_t>{static_cast<std::intptr_t>(c.length)});
        EXPECT_EQ(b.progress(kProgressFileEnd), std::vector<std::intptr_t>{0});
        EXPECT_TRUE(b.log.hasPrefix("Sent: data.bin ("));
        EXPECT_TRUE(b.log.hasPrefix("GenerateYModemBlock0 data.bin "));
    }
}

TEST(Sender, AnnouncesTheShortLowerCaseName) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.start();
    b.file("Quarterly Report.txt", "x");
    b.queue.Add("Quarterly Report.txt");
    EXPECT_EQ(b.engine.XmitFiles(), result::OK);
    ASSERT_EQ(t.files().size(), 1u);
    EXPECT_EQ(t.files()[0].name, "quarte~1.txt");
    EXPECT_EQ(b.progressTexts().front(), "Xmitting quarte~1.txt (1)");
    EXPECT_TRUE(b.log.hasPrefix("Sent: Quarterly Report.txt ("));  // the queue entry as given
}

TEST(Sender, EmptyQueueEndsAtOnceWithoutTraffic) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    EXPECT_EQ(b.engine.XmitFiles(), result::OK);
    EXPECT_TRUE(t.received().empty());
    EXPECT_EQ(b.clock.now(), platform::Duration::zero());
}

TEST(Sender, PatternsNameFilesInTheTransferDirectory) {
    {
        SCOPED_TRACE("two matches");
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {});
        t.start();
        b.file("a.txt", "A");
        b.file("b.txt", "B");
        b.file("c.dat", "C");
        b.queue.Add("*.txt");
        EXPECT_EQ(b.engine.XmitFiles(), result::OK);
        const auto files = t.files();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].name, "a.txt");
        EXPECT_EQ(files[1].name, "b.txt");
    }
    {
        SCOPED_TRACE("no match: nothing to send, nothing to wait for");
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {});
        t.start();
        b.queue.Add("*.none");
        EXPECT_EQ(b.engine.XmitFiles(), result::OK);
        EXPECT_TRUE(b.log.has("NotTX: *.none"));
        EXPECT_TRUE(t.received().empty());
    }
}

// A name a pattern found is opened by the pattern's rule when its turn comes: a file that
// another user swaps, after the expansion, for a link to the user's private file (a drop
// folder others may write) is refused, not read.
TEST(Sender, APatternsFileSwappedForAnotherUsersLinkIsNotRead) {
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    struct SwappingQueue : CDragDrop {
        std::function<void()> afterExpansion;
        void ExpandWildcards() override {
            CDragDrop::ExpandWildcards();
            afterExpansion();
        }
    };
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.start();
    testsupport::TempDir home;
    testsupport::writeFile(home / "id_ed25519", "PRIVATE KEY");
    std::filesystem::permissions(b.dir.path(), std::filesystem::perms::all);
    b.file("a.dat", "A");
    const std::string theirs = b.file("x.dat", "theirs").string();
    const std::string key = (home / "id_ed25519").string();
    SwappingQueue queue;
    queue.afterExpansion = [&] {
        const auto swapped = testsupport::runAsNobody([&] {
            return std::string(::unlink(theirs.c_str()) == 0 &&
                                       ::symlink(key.c_str(), theirs.c_str()) == 0
                                   ? "ok"
                                   : "no");
        });
        ASSERT_EQ(swapped.value_or(""), "ok");
    };
    b.engine.SetSendQueue(&queue);
    queue.Add("*.dat");
    EXPECT_NE(b.engine.XmitFiles(), result::OK);
    const auto files = t.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "a.dat");
    EXPECT_TRUE(b.log.has("BadTX: " + theirs));
}

TEST(Sender, GInvitationSwitchesToStreaming) {
    EngineBench b;  // kind 0: Y-Modem
    ASSERT_TRUE(b.open());
    // A receiver that ACKs the streamed blocks late: the twelve stale ACKs in front of the
    // next invitation must not use up the wait for it.
    TerminalReceiver t(b.line, {.invitation = G_INVITE, .lateStreamAcks = true});
    t.start();
    const std::string content = patternedText(5000);
    b.file("data.bin", content);
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    const auto files = t.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].data.begin(), files[0].data.begin() + 5000), content);
    // Header and twelve data blocks (4 x 1024, 8 x 128) went out without waiting for ACKs;
    // the empty header that ends the batch waited for its own.
    EXPECT_EQ(b.log.count("G-Mode ok"), 13);
    EXPECT_EQ(b.log.count("GOT_NAK"), 0);
    EXPECT_TRUE(b.engine.ProtocolFlagWord() & PF_G);
    EXPECT_EQ(t.eotCount(), 1);  // no NAK expected after EOT while streaming
    EXPECT_TRUE(t.batchEnded());
    EXPECT_LT(b.seconds(), 5.0);
}

TEST(Sender, StreamedBlocksAnsweredAtOnceLeaveTheEotItsOwnAck) {
    // A receiver that ACKs every streamed block as it comes: those ACKs are taken while the
    // stream goes on, so the one after the EOT is the EOT's and the next file follows.
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = G_INVITE, .streamAcks = true});
    t.start();
    const std::string first = patternedText(40 * 1024);
    b.file("one.bin", first);
    b.file("two.bin", "second");
    b.queue.Add("one.bin");
    b.queue.Add("two.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    const auto files = t.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::string(files[0].data.begin(), files[0].data.begin() + 40 * 1024), first);
    EXPECT_EQ(t.eotCount(), 2);  // one EOT a file: each was answered the first time
    EXPECT_FALSE(b.log.hasPrefix("Expected ACK"));
    EXPECT_TRUE(t.batchEnded());
    EXPECT_LT(b.seconds(), 5.0);
}

TEST(Sender, EndOfFileHandshake) {
    const struct {
        int kind;
        std::uint8_t invitation;
        bool headers;
        bool nakLogged;
    } cases[] = {
        {PK_YMODEM, CRC_INVITE, true, false},  // EOT, NAK, EOT, ACK: the regular answer
        {PK_XMODEM, NAK, false, true},         // in X-Modem that NAK is a surprise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EngineBench b;
        ASSERT_TRUE(b.open());
        b.engine.SetProtocol(c.kind);
        TerminalReceiver t(b.line, {.invitation = c.invitation, .headers = c.headers});
        // The X-Modem terminal starts its next receive at once: nothing of this job may
        // reach it.
        if (c.kind == PK_XMODEM)
            t.setEotAnswer([](int eot) -> std::optional<Bytes> {
                if (eot == 2) return Bytes{ACK, NAK};
                return std::nullopt;
            });
        t.start();
        b.file("data.bin", "payload");
        b.queue.Add("data.bin");

        EXPECT_EQ(b.engine.XmitFiles(), result::OK);

        EXPECT_EQ(t.eotCount(), 2);
        EXPECT_EQ(b.log.has("Expected ACK, got:  0x15"), c.nakLogged);
        EXPECT_TRUE(b.log.hasPrefix("Sent: data.bin ("));
        if (c.kind == PK_XMODEM) {
            // X-Modem has no batch: the job ends with the file.
            EXPECT_FALSE(t.frames().front().crc);
            EXPECT_EQ(t.frames().size(), 1u);
            EXPECT_LT(b.seconds(), 5.0);
            EXPECT_FALSE(b.log.has("SendVeryLast0Block"));
        } else {
            EXPECT_TRUE(t.batchEnded());
        }
    }
}

TEST(Sender, TwoCancelsAtTheInvitationAbortTheJob) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = 0});
    b.line.writeAfter(2s, {CAN, CAN});
    b.file("one.bin", "1");
    b.file("two.bin", "2");
    b.queue.Add("one.bin");
    b.queue.Add("two.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

    EXPECT_TRUE(b.showedStatus(ids::IDS_ABORTED_BY_VELTRIX));
    EXPECT_TRUE(b.log.has("GOT_CANCEL"));
    EXPECT_TRUE(b.log.has("Aborted by Veltrix"));
    EXPECT_TRUE(b.log.has("BadTX: one.bin"));
    EXPECT_TRUE(b.log.has("NotTX: two.bin"));
    EXPECT_EQ(t.cancelBytes(), 8);
    EXPECT_TRUE(b.queue.IsEmpty());
}

TEST(Sender, TenRejectionsGiveUpAndSwitchToSmallWrites) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.setAnswer([](const ReceivedFrame& f, int) -> std::optional<Bytes> {
        if (f.number == 1) return Bytes{NAK};
        return std::nullopt;
    });
    t.start();
    b.file("data.bin", patternedText(3000));
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

    int attempts = 0;
    for (const ReceivedFrame& f : t.frames()) attempts += f.number == 1;
    EXPECT_EQ(attempts, 10);
    EXPECT_EQ(b.log.count("GOT_NAK ----------------"), 10);
    EXPECT_TRUE(b.log.has("Turned on small subblocks"));
    EXPECT_TRUE(b.engine.SmallSubblocks());
    EXPECT_TRUE(b.log.has("EXC_TIMEOUT"));
    EXPECT_TRUE(b.log.has("BadTX: data.bin"));
    EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_TRANSFERRED));
    EXPECT_EQ(b.progress(kProgressFileEnd), std::vector<std::intptr_t>{-1});
    // From the seventh attempt on the 1024 data bytes leave as eight writes of 128; before
    // that each block, the header's included, leaves whole.
    int smallWrites = 0;
    for (const NearWrite& w : t.writes()) smallWrites += w.bytes.size() == 128;
    EXPECT_EQ(smallWrites, 4 * 8);
}

TEST(Sender, SilentReceiverCostsFiftySecondsOfLineTimeOnly) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = 0});
    b.file("data.bin", "x");
    b.queue.Add("data.bin");
    const auto started = std::chrono::steady_clock::now();

    EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

    EXPECT_GE(b.seconds(), 50.0);
    EXPECT_LT(b.seconds(), 52.0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(b.log.has("GOT_TIMEOUT"));
    EXPECT_TRUE(b.log.has("BadTX: data.bin"));
}

TEST(Sender, UserAbortDuringABlock) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.setAnswer([&](const ReceivedFrame& f, int) -> std::optional<Bytes> {
        if (f.number != 2) return std::nullopt;
        b.engine.RequestStop();  // the Abort button while the block is on its way
        return Bytes{};
    });
    t.start();
    b.file("data.bin", patternedText(5000));
    b.file("next.bin", "n");
    b.queue.Add("data.bin");
    b.queue.Add("next.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::USER_ABORT);

    EXPECT_TRUE(b.showedStatus(ids::IDS_ABORTED_BY_USER));
    EXPECT_TRUE(b.log.has("Aborted by user"));
    EXPECT_TRUE(b.log.has("BadTX: data.bin"));
    EXPECT_TRUE(b.log.has("NotTX: next.bin"));
    EXPECT_EQ(t.cancelBytes(), 8);
    EXPECT_LT(b.seconds(), 3.0);  // ended at the next check, not after the retries
}

TEST(Sender, FileThatCannotBeOpened) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    BoxRecorder boxes;
    TerminalReceiver t(b.line, {});
    t.start();
    b.file("there.bin", "t");
    b.queue.Add("missing.bin");
    b.queue.Add("there.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::FILE_ERROR);

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("missing.bin"), std::string::npos);
    EXPECT_TRUE(b.showedStatus(ids::IDS_FILE_NOT_TRANSFERRED));
    EXPECT_TRUE(b.log.has("BadTX: missing.bin"));
    EXPECT_TRUE(b.log.has("NotTX: there.bin"));
    EXPECT_EQ(t.cancelBytes(), 8);
}

// A named pipe in the queue (also one a pattern matched) is refused at once with a message
// that says what it is: a blocking open would wait for a writer that never comes, and no
// Abort reaches a worker inside that open.
TEST(Sender, NamedPipeIsRefusedNotWaitedFor) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    BoxRecorder boxes;
    TerminalReceiver t(b.line, {});
    t.start();
    ASSERT_EQ(::mkfifo((b.dir / "pipe.log").c_str(), 0600), 0);
    b.file("there.bin", "t");
    b.queue.Add("pipe.log");
    b.queue.Add("there.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::FILE_ERROR);

    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Only regular files can be sent; this is a named pipe.\n" +
                                  (b.dir / "pipe.log").string());
    EXPECT_TRUE(b.log.has("BadTX: pipe.log"));
    EXPECT_TRUE(b.log.has("NotTX: there.bin"));
}

TEST(Sender, SixthFailureAfterACtsChangeSwitchesTheHandshakeOn) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    ASSERT_FALSE(b.line.ctsFlow());
    TerminalReceiver t(b.line, {});
    t.setAnswer([&](const ReceivedFrame& f, int attempt) -> std::optional<Bytes> {
        if (f.number != 1) return std::nullopt;
        if (attempt == 1) {
            b.line.setCts(true);
            EXPECT_TRUE(EngineBench::eventually([&] { return b.engine.CtsChanged(); }));
        }
        if (attempt <= 6) return Bytes{NAK};
        return std::nullopt;
    });
    t.start();
    const std::string content = patternedText(3000);
    b.file("data.bin", content);
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    EXPECT_TRUE(b.log.has("Found CTS change"));
    EXPECT_FALSE(b.log.has("Turned on small subblocks"));
    EXPECT_TRUE(b.line.ctsFlow());
    const auto posted = b.messages(WM_XFER_CTS_HANDSHAKE);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(static_cast<XferResult>(posted[0].lParam), result::HANDSHAKE_SWITCHED_ON);
    const auto files = t.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].data.begin(), files[0].data.begin() + 3000), content);
}

TEST(Sender, UndockedTerminalGetsTheHint) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.setAnswer([&](const ReceivedFrame& f, int attempt) -> std::optional<Bytes> {
        if (f.number != 1 || attempt != 1) return std::nullopt;
        b.line.setDsr(true);
        EXPECT_TRUE(EngineBench::eventually([&] { return b.engine.DsrChanged(); }));
        return Bytes{};  // silence: the terminal left the cradle
    });
    t.start();
    b.file("data.bin", patternedText(300));
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    EXPECT_TRUE(b.showedStatus(ids::IDS_RETURN_VELTRIX));
    EXPECT_TRUE(b.log.has("Veltrix undocked?"));
    EXPECT_EQ(b.progressTexts().back(), "Xmitting data.bin (300)");
    EXPECT_FALSE(b.engine.DsrChanged());
}

TEST(Sender, CancelRule) {
    // Two CANs in a row cancel; a CAN with any other byte behind it is forgotten. While
    // streaming there are no retries, and one CAN is the receiver's whole answer.
    const struct {
        const char* what;
        std::uint8_t invitation;
        Bytes answer;  // to the first data block (the second attempt is ACKed)
        XferResult result;
    } cases[] = {
        {"two CANs", CRC_INVITE, {CAN, CAN}, result::NOT_TRANSFERRED},
        {"CAN, other byte, CAN", CRC_INVITE, {CAN, 'x', CAN, NAK}, result::OK},
        {"one CAN while streaming", G_INVITE, {CAN}, result::NOT_TRANSFERRED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {.invitation = c.invitation});
        t.setAnswer([&](const ReceivedFrame& f, int attempt) -> std::optional<Bytes> {
            if (f.number == 1 && attempt == 1) return c.answer;
            return std::nullopt;
        });
        t.start();
        b.file("data.bin", patternedText(2000));
        b.queue.Add("data.bin");

        EXPECT_EQ(b.engine.XmitFiles(), c.result);

        EXPECT_EQ(b.log.has("Aborted by Veltrix"), c.result != result::OK);
        EXPECT_EQ(b.log.has("BadTX: data.bin"), c.result != result::OK);
    }
}

TEST(Sender, OneCanAtTheInvitationDoesNotCancel) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.firstInvitation = 3s});
    b.line.writeAfter(1s, {CAN});  // noise on the line before the terminal invites
    t.start();
    b.file("data.bin", "payload");
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    ASSERT_EQ(t.files().size(), 1u);
    EXPECT_FALSE(b.log.has("GOT_CANCEL"));
}

TEST(Sender, NetAckTimeoutsGiveUpABlock) {
    // Four time-outs more than other answers end the block: a NAK between them counts one
    // back. "T" is a block left unanswered, "N" a NAK.
    const struct {
        const char* answers;
        int frames;
    } cases[] = {
        {"TTTT", 4},
        {"TTNTTT", 6},
        {"NNTTTNTT", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {});
        const std::string answers = c.answers;
        t.setAnswer([&](const ReceivedFrame& f, int attempt) -> std::optional<Bytes> {
            if (f.number != 1) return std::nullopt;
            const auto i = static_cast<std::size_t>(attempt - 1);
            if (i >= answers.size()) return Bytes{ACK};
            return answers[i] == 'N' ? Bytes{NAK} : Bytes{};
        });
        t.start();
        b.file("data.bin", patternedText(300));
        b.queue.Add("data.bin");

        EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

        int frames = 0;
        for (const ReceivedFrame& f : t.frames()) frames += f.number == 1;
        EXPECT_EQ(frames, c.frames);
        EXPECT_TRUE(b.log.has("BadTX: data.bin"));
    }
}

TEST(Sender, SilentEotsCountTwice) {
    // Ten EOT attempts, two for each unanswered one: five EOTs before the file is given up,
    // each waiting long enough for a receiver that checks the line is quiet after it.
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {});
    t.setEotAnswer([](int) { return std::optional<Bytes>(Bytes{}); });  // never answers
    t.start();
    b.file("data.bin", "payload");
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

    EXPECT_EQ(t.eotCount(), 5);
    const auto first = t.timeOf(EOT);
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(b.clock.now() - *first, 5 * 2s);
    EXPECT_TRUE(b.log.has("BadTX: data.bin"));
}

TEST(Sender, EotLeavesRoomForAReceiverThatWaitsForQuiet) {
    // lrzsz rb takes an EOT only after a second of silence behind it. On a line with a
    // little latency an EOT repeated after one second lands inside that second.
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.nakFirstEot = false, .eotQuiet = 1001ms, .latency = 2ms});
    t.start();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
        b.file(names.back(), patternedText(100 + static_cast<std::size_t>(i)));
        b.queue.Add(names.back());
    }

    EXPECT_EQ(b.engine.XmitFiles(), result::OK);

    EXPECT_EQ(t.files().size(), 3u);
    EXPECT_EQ(t.eotCount(), 3);  // each EOT taken the first time
    EXPECT_TRUE(t.batchEnded());
}

TEST(Sender, StreamingEndsOnlyWhenTheReceiverHasEverything) {
    // A receiver that lags behind the stream answers each block when it has processed it.
    // Its ACKs that arrive after the EOT went out are no answer to the EOT: here it finds
    // block 4 broken after the EOT went out, and cancels.
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = G_INVITE, .streamProcessing = 1s});
    t.setAnswer([&](const ReceivedFrame& f, int) -> std::optional<Bytes> {
        if (f.number == 4) return Bytes{CAN, CAN};
        return std::nullopt;
    });
    t.setEotAnswer([](int) { return std::optional<Bytes>(Bytes{}); });
    t.start();
    b.file("data.bin", patternedText(5 * 1024));
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::NOT_TRANSFERRED);

    EXPECT_TRUE(b.log.has("BadTX: data.bin"));
    EXPECT_FALSE(b.log.hasPrefix("Sent: "));
    EXPECT_TRUE(b.showedStatus(ids::IDS_ABORTED_BY_VELTRIX));
}

TEST(Sender, EndOfABatchWhoseFilesWereAllConfirmed) {
    // Each file is confirmed by the ACK of its EOT. Once all are, the empty header that ends
    // the batch is offered once: a receiver that ended without taking it (or whose last ACK
    // was lost) leaves a delivered batch, so the job ends with 0 after one wait, not four.
    // A file whose EOT was never confirmed still fails the job, streaming or not.
    const struct {
        const char* what;
        std::uint8_t invitation;
        bool confirmEots;
        const char* closing;  // answers to the empty header: "T" none, "N" NAK, "A" ACK, "C" CANs
        bool cancelAfterLastEot;  // CAN CAN instead of the invitation for the empty header
        XferResult result;
        bool notTaken;  // "The end of the batch was not taken"
        int closingFrames;
    } cases[] = {
        {"closing header unanswered", CRC_INVITE, true, "T", false, result::OK, true, 1},
        {"closing header unanswered, streaming", G_INVITE, true, "T", false, result::OK, true, 1},
        {"closing header rejected, then taken", CRC_INVITE, true, "NA", false, result::OK, false,
         2},
        {"closing header rejected, then unanswered", CRC_INVITE, true, "NT", false, result::OK,
         true, 2},
        {"last EOT never confirmed", CRC_INVITE, false, "A", false, result::NOT_TRANSFERRED, false,
         0},
        {"last EOT never confirmed, streaming", G_INVITE, false, "A", false,
         result::NOT_TRANSFERRED, false, 0},
        // A receiver that refuses a file after all (it could not keep it) cancels.
        {"closing header cancelled", CRC_INVITE, true, "C", false, result::NOT_TRANSFERRED, false,
         1},
        {"cancel instead of the last invitation", CRC_INVITE, true, "A", true,
         result::NOT_TRANSFERRED, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineBench b;
        ASSERT_TRUE(b.open());
        TerminalReceiver t(b.line, {.invitation = c.invitation});
        const std::string closing = c.closing;
        t.setAnswer([&](const ReceivedFrame& f, int attempt) -> std::optional<Bytes> {
            if (f.number != 0 || f.data[0] != 0) return std::nullopt;
            const auto i = static_cast<std::size_t>(attempt - 1);
            const char answer = i < closing.size() ? closing[i] : 'T';
            if (answer == 'C') return Bytes{CAN, CAN};
            return answer == 'A' ? Bytes{ACK} : answer == 'N' ? Bytes{NAK} : Bytes{};
        });
        // Unconfirmed: the second file's EOTs go unanswered.
        if (!c.confirmEots)
            t.setEotAnswer([&](int) -> std::optional<Bytes> {
                if (t.files().size() == 2) return Bytes{};
                return std::nullopt;
            });
        if (c.cancelAfterLastEot)  // the second file's EOTs are the third and the fourth
            t.setEotAnswer([&](int eot) -> std::optional<Bytes> {
                if (eot == 4) return Bytes{ACK, CAN, CAN};
                return std::nullopt;
            });
        t.start();
        b.file("one.bin", patternedText(3000));
        b.file("two.bin", patternedText(200));
        b.queue.Add("one.bin");
        b.queue.Add("two.bin");

        EXPECT_EQ(b.engine.XmitFiles(), c.result);

        const auto files = t.files();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(b.log.has("The end of the batch was not taken"), c.notTaken);
        EXPECT_EQ(b.log.hasPrefix("Sent: two.bin"), c.confirmEots);
        EXPECT_EQ(b.log.has("BadTX: two.bin"), !c.confirmEots);
        std::vector<platform::Duration> closingAt;
        for (const ReceivedFrame& f : t.frames())
            if (f.number == 0 && f.data[0] == 0) closingAt.push_back(f.time);
        EXPECT_EQ(static_cast<int>(closingAt.size()), c.closingFrames);
        if (c.notTaken) {
            // One wait for the answer, not four: then the cancel sequence, so that a
            // receiver still waiting for the header does not wait on.
            EXPECT_LT(b.clock.now() - closingAt.back(), 11s);
            EXPECT_EQ(t.cancelBytes(), 8);
            EXPECT_FALSE(b.showedStatus(ids::IDS_FILE_NOT_TRANSFERRED));
        }
        const bool cancelled = std::string(c.closing) == "C" || c.cancelAfterLastEot;
        if (c.result != result::OK) {
            EXPECT_TRUE(b.showedStatus(cancelled ? ids::IDS_ABORTED_BY_VELTRIX
                                                 : ids::IDS_FILE_NOT_TRANSFERRED));
        }
        EXPECT_EQ(b.log.has("Aborted by Veltrix"), cancelled);
    }
}

TEST(Sender, StopEndsTheInvitationWaitUnderSteadyNoise) {
    EngineBench b;
    ASSERT_TRUE(b.open());
    TerminalReceiver t(b.line, {.invitation = 0});
    for (int i = 1; i <= 6000; ++i) b.line.writeAfter(std::chrono::milliseconds(10 * i), {0x55});
    b.line.at(5s, [&](MemoryLine&) { b.engine.RequestStop(); });
    b.file("data.bin", "x");
    b.queue.Add("data.bin");

    EXPECT_EQ(b.engine.XmitFiles(), result::USER_ABORT);

    EXPECT_LT(b.seconds(), 5.5);
    EXPECT_TRUE(b.log.has("Aborted by user"));
}

namespace {

// A batch of one 8 KiB file to a receiver that purges as rb does, through an outage.
struct OutageRun {
    bool delivered = false;
    bool receiverGaveUp = false;
    XferResult result = 0;
    int purges = 0;
};

OutageRun sendThroughOutage(std::optional<PurgingReceiver::Outage> outage) {
    EngineBench b(nullptr, 3);
    EXPECT_TRUE(b.open());
    PurgingReceiver t(b.line, {.outage = outage});
    t.start();
    const std::string content = patternedText(8 * 1024);
    b.file("data.bin", content);
    b.queue.Add("data.bin");
    OutageRun run;
    run.result = b.engine.XmitFiles();
    const auto files = t.files();
    run.delivered = files.size() == 1 && files[0].data.size() == content.size() &&
                    std::equal(content.begin(), content.end(), files[0].data.begin()) &&
                    t.batchEnded();
    run.receiverGaveUp = t.gaveUp();
    run.purges = t.purges();
    return run;
}

// The engine's bytes up to and including data block n of the first file (1 KiB blocks).
constexpr std::uint64_t bytesThroughBlock(int n) {
    return 133 + static_cast<std::uint64_t>(n) * 1029;
}

}  // namespace

TEST(Sender, GetsBackInStepWithAReceiverThatPurgesAfterAnOutage) {
    // The line dies inside a block or between two, for 1 to 12 s. The receiver times out,
    // purges and NAKs into the dead line; the sender times out too and resends. Where the
    // two time-outs meet, the resent block lands in the receiver's purge, which swallows
    // 1000 of its 1029 bytes, NAKs, takes a left-over byte for a block start and purges
    // again: a sender that resends at once on that NAK lands in the next purge, round
    // after round, until the receiver gives up.
    int cases = 0;
    // Inside block 4; from its last byte (its ACK is lost); from the first byte of block 5
    // (the ACK got through, block 5 is lost).
    for (const std::uint64_t at :
         {bytesThroughBlock(3) + 500, bytesThroughBlock(4), bytesThroughBlock(4) + 1}) {
        for (int tenths = 10; tenths <= 120; tenths += 5) {
            SCOPED_TRACE(testing::Message()
                         << "outage of " << tenths / 10.0 << " s after byte " << at);
            const OutageRun run = sendThroughOutage(
                PurgingReceiver::Outage{at, {}, std::chrono::milliseconds(tenths * 100)});
            EXPECT_EQ(run.result, result::OK);
            EXPECT_TRUE(run.delivered);
            EXPECT_FALSE(run.receiverGaveUp);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 69);
}

TEST(Sender, ResendsAtOnceWhenTheReceiverRejectsADamagedBlock) {
    // The receiver looked at the block and found it damaged: however soon its rejection
    // follows the block (rb's second of quiet, a shorter one, a link faster than its rate, or
    // none), the block goes again at once. A rejection that comes while the block may still
    // be arriving is resent at once the first time; a second one for the same block is held
    // back until the line is quiet, and a quiet line marks a receiver that rejects at once.
    const struct {
        const char* what;
        int rate;
        platform::Duration quiet;
        std::vector<int> damaged;  // blocks in the order their damaged copies arrive
        std::size_t heldBack;      // rejections answered after a quiet wait
    } cases[] = {
        {"a second of quiet (rb)", 115200, 1s, {2, 3, 3, 5, 7}, 0},
        {"0.99 s of quiet", 115200, 990ms, {2, 3, 3, 5, 7}, 0},
        {"0.95 s of quiet", 115200, 950ms, {2, 3, 3, 5, 7}, 0},
        {"a link ten times faster than its rate", 1152000, 1s, {2, 3, 3, 5, 7}, 0},
        {"a link ten times faster, 0.95 s of quiet", 1152000, 950ms, {2, 3, 3, 5, 7}, 0},
        {"no quiet: rejects at once", 115200, 0s, {2, 3, 5, 7}, 0},
        // Block 3 twice: one quiet wait, and block 5 twice costs none.
        {"no quiet, blocks damaged twice: learnt once", 115200, 0s, {2, 3, 3, 5, 5, 7}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each damaged copy puts a resend (1029 bytes) in front of the later ones.
        std::vector<std::uint64_t> damage;
        for (const int k : c.damaged)
            damage.push_back(bytesThroughBlock(k - 1) + 600 + 1029 * damage.size());
        EngineBench b(nullptr, 3);
        ASSERT_TRUE(b.open());
        PurgingReceiver t(b.line, {.rate = c.rate, .damageBytes = damage, .quiet = c.quiet});
        t.start();
        const std::string content = patternedText(8 * 1024);
        b.file("data.bin", content);
        b.queue.Add("data.bin");

        EXPECT_EQ(b.engine.XmitFiles(), result::OK);

        ASSERT_EQ(t.rejections().size(), damage.size());
        const auto starts = t.blockStarts();
        std::size_t heldBack = 0;
        for (const platform::Duration nak : t.rejections()) {
            const auto resend = std::find_if(starts.begin(), starts.end(),
                                             [&](platform::Duration s) { return s > nak; });
            ASSERT_NE(resend, starts.end());
            if (*resend - nak > 20ms) ++heldBack;
            EXPECT_LT(*resend - nak, 1400ms);
        }
        EXPECT_EQ(heldBack, c.heldBack);
        const auto files = t.files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), files[0].data.begin()));
    }
}
