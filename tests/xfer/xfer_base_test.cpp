// The transfer-session layer on the in-memory line: reports, failures, the cancel sequence,
// the receive purge and the waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/Clock.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferBase.h"
#include "sendra/xfer/XferMessages.h"
#include "sendra/xfer/XferProtocol.h"
#include "worker/RecordingSink.h"
#include "worker/TestLog.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace sendra::test;

namespace {

// A minimal concrete engine: it ignores comm events and stops line events in its own destructor,
// before the CXferBase part is torn down.
class TestBase : public CXferBase {
public:
    using CXferBase::CXferBase;
    ~TestBase() override { StopLineEvents(); }
    DWORD OnCommEvent(DWORD) override { return 0; }
};

// Members are built in declaration order: the log first so it outlives the rest, the clock before
// the line that is handed it, and the sink and progress before the base that posts through them.
struct Bench {
    explicit Bench(platform::Clock& lineClock) : line(lineClock) {
        base.SetDeviceProvider(&line.provider());
    }
    // The default bench runs the line on its own virtual clock, so waits cost no real time.
    Bench() : Bench(clock) {}

    std::vector<std::string> logLines(int file) const { return log.lines(file); }

    ScopedAppLog log;
    platform::VirtualClock clock;
    MemoryLine line;
    RecordingSink sink;
    CXferProgress progress{&sink};
    TestBase base{&sink, &progress};
};

// True if any log line ends with the given text.
bool endsWithAny(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.ends_with(text)) return true;
    return false;
}

}  // namespace

TEST(XferBase, ReportsGoThroughTheProgressObjectAndTheWindow) {
    Bench b;
    b.base.ShowStatus(ids::IDS_WAITING_FOR_DEVICE);
    b.base.StartProgress(1000);
    b.base.AddProgress(128);
    b.base.EndProgress(-1);
    std::string text = "Xmitting a (1)";
    // ShowProgressText keeps a copy, so changing the string afterwards alters neither the repeated
    // report nor ProgressText.
    b.base.ShowProgressText(text);
    text = "changed";  // the window got a copy
    b.base.ShowProgressTextAgain();
    // PostToWindow forwards any message unchanged, here with a result code in lParam.
    b.base.PostToWindow(WM_XFER_CTS_HANDSHAKE, 0, 0xA0000101);

    const std::vector<WindowMessage> expected = {
        {WM_XFER_PROGRESS, kProgressStatus, 1041, ""},
        {WM_XFER_PROGRESS, kProgressFileStart, 1000, ""},
        {WM_XFER_PROGRESS, kProgressPosition, 128, ""},
        {WM_XFER_PROGRESS, kProgressFileEnd, -1, ""},
        {WM_XFER_PROGRESS, kProgressText, 0, "Xmitting a (1)"},
        {WM_XFER_PROGRESS, kProgressText, 0, "Xmitting a (1)"},
        {WM_XFER_CTS_HANDSHAKE, 0, 0xA0000101, ""},
    };
    EXPECT_EQ(b.sink.messages(), expected);
    EXPECT_EQ(b.base.ProgressText(), "Xmitting a (1)");
}

TEST(XferBase, TransferExceptionCarriesItsKindInTheEngine) {
    Bench b;
    // ThrowXferException records the kind in the engine before throwing, and a pending stop makes
    // ThrowIfStopRequested throw with the kind EXC_ABORT.
    EXPECT_THROW(b.base.ThrowXferException(EXC_REMOTE_ABORT), XferException);
    EXPECT_EQ(b.base.GetErrorKind(), EXC_REMOTE_ABORT);
    EXPECT_NO_THROW(b.base.ThrowIfStopRequested());
    b.base.RequestStop();
    EXPECT_THROW(b.base.ThrowIfStopRequested(), XferException);
    EXPECT_EQ(b.base.GetErrorKind(), EXC_ABORT);
}

TEST(XferBase, LogException) {
    Bench b;
    b.base.SetErrorKind(EXC_REMOTE_ABORT);
    // EXC_CONTINUOUS_TIMEOUT has no log name and logs as EXC_UNKNOWN; other exceptions log at
    // their level with a SERIOUS ERROR prefix, their text cut to 520 characters.
    b.base.LogException(3, XferException());
    b.base.SetErrorKind(EXC_CONTINUOUS_TIMEOUT);
    b.base.LogException(3, XferException());
    const std::string longText(600, 'x');
    b.base.LogException(2, std::runtime_error(longText));

    const auto level3 = b.logLines(3);
    ASSERT_EQ(level3.size(), 2u);
    EXPECT_TRUE(level3[0].ends_with(" EXC_REMOTE_ABORT"));
    EXPECT_TRUE(level3[1].ends_with(" EXC_UNKNOWN"));
    EXPECT_EQ(b.logLines(2),
              std::vector<std::string>{"[2] SERIOUS ERROR: " + longText.substr(0, 520)});
}

TEST(XferBase, CancelRemoteSiteIsOneSixteenByteWrite) {
    Bench b;
    // The port must be open before anything can be written, and the test requires Open to return
    // 0.
    ASSERT_EQ(b.base.Open("COM1", 115200, 0), 0u);
    // The 16 bytes go out in one write, reported once to the window as WM_PORT_TRANSMITTED with
    // the count 16, and logged at level 3 both by name and as a hex dump.
    b.base.CancelRemoteSite();
    const std::vector<std::uint8_t> sent = b.line.read();
    EXPECT_EQ(sent, std::vector<std::uint8_t>(kCancelSequence.begin(), kCancelSequence.end()));
    const std::vector<WindowMessage> expected = {{WM_PORT_TRANSMITTED, 16, 0, ""}};
    EXPECT_EQ(b.sink.messages(), expected);
    const auto lines = b.logLines(3);
    EXPECT_TRUE(endsWithAny(lines, " CancelRemoteSite"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("18 18 18 18 18 18 18 18 08 08 08 08 08 08 08 08") != std::string::npos;
    })) << "no hex dump of the sequence";
}

TEST(XferBase, PurgeReceiveEmptiesTheQueueInChunksTenMillisecondsApart) {
    Bench b;
    ASSERT_EQ(b.base.Open("COM1", 115200, 0), 0u);
    // Data written to the memory line arrives as received bytes for the open port.
    b.line.write(std::vector<std::uint8_t>(3000, 0x55));
    const auto start = b.clock.now();
    b.base.PurgeReceive();
    EXPECT_EQ(b.clock.now() - start, 3 * 10ms);  // 1100 + 1100 + 800 bytes
    std::uint8_t byte = 0;
    // Nothing is left to read after the purge.
    EXPECT_EQ(b.base.ReadAvailable(&byte, 1), 0u);
    EXPECT_TRUE(endsWithAny(b.logLines(3), "PurgeReceive"));
}

TEST(XferBase, WaitsEndOnTheWaitListOnAVirtualClock) {
    Bench b;
    auto start = b.clock.now();
    // Pause runs its full time on the virtual clock and returns true when nothing stopped it.
    EXPECT_TRUE(b.base.Pause(110));
    EXPECT_EQ(b.clock.now() - start, 110ms);
    // With no event set, the 60-second wait runs out and returns -1.
    EXPECT_EQ(b.base.WaitForEvents(60s, true), -1);

    b.base.AnswerEvent().set();
    start = b.clock.now();
    // A set answer event ends the wait at once with 2, without the clock moving.
    EXPECT_EQ(b.base.WaitForEvents(60s, true), 2);
    EXPECT_EQ(b.clock.now(), start);
    EXPECT_TRUE(b.base.Pause(5));  // the answer does not end a pacing pause

    b.base.RequestStop();
    // With a stop requested the wait returns 1 and Pause returns false; an abort on top of it
    // returns 0, so abort ranks before stop.
    EXPECT_EQ(b.base.WaitForEvents(60s, true), 1);
    EXPECT_FALSE(b.base.Pause(5));
    b.base.RequestAbort();
    EXPECT_EQ(b.base.WaitForEvents(60s, true), 0);
}

TEST(XferBase, AStopEndsAWaitOnTheSystemClockAtOnce) {
    // On the real clock a second thread requests the stop after 20 ms; the 30-second wait must
    // then return 1 rather than run out, and the thread is joined before the bench is destroyed.
    Bench b(platform::systemClock());
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        b.base.RequestStop();
    });
    EXPECT_EQ(b.base.WaitForEvents(30s, false), 1);
    stopper.join();
}
