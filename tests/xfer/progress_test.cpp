/*
 * Checks that CXferProgress turns each Text, Start, Add, Status and End call into a
 * WM_XFER_PROGRESS message on the recording window. The report kind goes in wParam, and the number
 * or text goes in lParam and the string. After the first block, Add reports a position only once
 * enough bytes have gathered, so the tests trace which positions reach the window for given file
 * and block sizes. The destructor also posts, so tests that check the whole message list let the
 * object go out of scope before reading the sink.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sendra/xfer/XferMessages.h"
#include "sendra/xfer/XferProgress.h"
#include "worker/RecordingSink.h"

using sendra::CXferProgress;
using sendra::WindowMessage;
using sendra::test::RecordingSink;

// The numbers the window's message table gives in hexadecimal.
static_assert(sendra::WM_XFER_PROGRESS == 0x7E8);
static_assert(sendra::WM_XFER_RECEIVED == 0x7F9);
static_assert(sendra::WM_XFER_SENT == 0x7FA);
static_assert(sendra::WM_XFER_DSR == 0x7FB);
static_assert(sendra::WM_XFER_CTS == 0x7FC);
static_assert(sendra::WM_XFER_IDLE == 0x8B1);
static_assert(sendra::WM_XFER_BUSY == 0x8B2);
static_assert(sendra::WM_XFER_CTS_HANDSHAKE == 0x8B3);
static_assert(sendra::WM_XFER_OVERWRITE == 0x8B4);

namespace {

// Builds the message CXferProgress posts: the message is always WM_XFER_PROGRESS, the report kind
// is the code, a number is the value, and text is given only for text reports.
WindowMessage progressMessage(std::uintptr_t code, std::intptr_t value, std::string text = {}) {
    return {sendra::WM_XFER_PROGRESS, code, value, std::move(text)};
}

// Positions reported while a file of total bytes goes out in blocks of blockSize.
std::vector<std::intptr_t> positionsReported(std::int64_t total, std::int64_t blockSize) {
    RecordingSink window;
    {
        // The inner scope ends the progress object before the messages are read, so its closing
        // messages are recorded too; only position reports are kept below.
        CXferProgress progress(&window);
        progress.Start(total, 100);
        // The last block is cut to what is left: 50 bytes in blocks of 16 go out as 16, 16, 16 and
        // 2.
        for (std::int64_t done = 0; done < total; done += blockSize) {
            progress.Add(std::min(blockSize, total - done));
        }
    }
    std::vector<std::intptr_t> positions;
    for (const auto& m : window.messages()) {
        if (m.wParam == sendra::kProgressPosition) positions.push_back(m.lParam);
    }
    return positions;
}

}  // namespace

TEST(XferProgress, EveryCallBecomesAProgressMessageAndTheEndReturnsTheBarToIdle) {
    RecordingSink window;
    {
        CXferProgress progress(&window);
        progress.Text("Xmitting a.txt (50)");
        progress.Start(50, 100);
        progress.Add(50);
        progress.Status(1042);
        progress.End(-1);
        // GetText and GetPosition still hold the last values after End.
        EXPECT_EQ(progress.GetText(), "Xmitting a.txt (50)");
        EXPECT_EQ(progress.GetPosition(), 50);
    }
    // The last two messages come from the destructor when the scope closed, after End(-1) had
    // already been posted.
    EXPECT_EQ(window.messages(),
              (std::vector<WindowMessage>{
                  progressMessage(sendra::kProgressText, 0, "Xmitting a.txt (50)"),
                  progressMessage(sendra::kProgressFileStart, 50),
                  progressMessage(sendra::kProgressPosition, 50),
                  progressMessage(sendra::kProgressStatus, 1042),
                  progressMessage(sendra::kProgressFileEnd, -1),
                  progressMessage(sendra::kProgressStatus, 57345),
                  progressMessage(sendra::kProgressFileEnd, 0),
              }));
}

TEST(XferProgress, SmallFilesReportEveryBlock) {
    // A file smaller than one block goes out in a single Add, so 50 is the only position.
    EXPECT_EQ(positionsReported(50, 128), (std::vector<std::intptr_t>{50}));
    EXPECT_EQ(positionsReported(50, 16), (std::vector<std::intptr_t>{16, 32, 48, 50}));
    EXPECT_EQ(positionsReported(99, 33), (std::vector<std::intptr_t>{33, 66, 99}));
}

TEST(XferProgress, OneMegabyteReportsAboutEveryPercent) {
    const auto positions = positionsReported(1024 * 1024, 1024);
    // The first block, then every eleventh (10485 bytes make 1 %, counted again from each
    // report): blocks 1, 12, 23, ... 1024, the last.
    ASSERT_EQ(positions.size(), 94u);
    EXPECT_EQ(positions.front(), 1024);
    // Ten blocks make 10240 bytes, below the 10485-byte step, and eleven make 11264, so the second
    // report lands on block 12; 1 + 11 × 93 = 1024 gives the 94 reports.
    EXPECT_EQ(positions[1], 12 * 1024);
    EXPECT_EQ(positions.back(), 1024 * 1024);
}

TEST(XferProgress, StartResetsTheCountForTheNextFile) {
    RecordingSink window;
    CXferProgress progress(&window);
    progress.Start(10000, 100);
    progress.Add(1);
    progress.Add(50);  // 51 of the 100-byte step: no report
    // The second Start drops the bytes gathered so far, so the single byte after it is reported at
    // once as position 1.
    progress.Start(10000, 100);
    progress.Add(1);  // a new file reports its first block at once
    const auto posted = window.messages();
    // The messages are FileStart, Position 1, FileStart and Position 1; the Add(50) left no
    // message.
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[3], progressMessage(sendra::kProgressPosition, 1));
}

TEST(XferProgress, FilesBeyondTwoGigabytesKeepAPositivePosition) {
    RecordingSink window;
    CXferProgress progress(&window);
    const std::int64_t total = 5'000'000'000;
    progress.Start(total, 100);
    // A position of five billion must pass through the intptr_t lParam unchanged, beyond any
    // 32-bit range.
    progress.Add(total);
    EXPECT_EQ(window.messages().back(), progressMessage(sendra::kProgressPosition, 5'000'000'000));
}

TEST(XferProgress, WithoutAWindowNothingIsPosted) {
    // Every call must still run when there is no window to post to; the position stays 0 after
    // Start(0, 0) and Add(0).
    CXferProgress progress(nullptr);
    progress.Start(0, 0);
    progress.Add(0);
    progress.Text("x");
    EXPECT_EQ(progress.GetPosition(), 0);
}
