// The transfer worker on the in-memory line with the cradle emulator, on a virtual clock: how
// it frames commands for the window, the port-ready rule, the port set-up job and shutdown.

#include <gtest/gtest.h>

#include <algorithm>

#include "DockedTerminal.h"
#include "WorkerBench.h"
#include "platform/Event.h"
#include "platform/NativeThread.h"
#include "platform/SysError.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/xfer/XferResults.h"
#include "support/TempDir.h"

using namespace sendra;
using namespace sendra::test;
using Frame = WorkerBench::Frame;
using Frames = std::vector<Frame>;

namespace {

constexpr std::intptr_t kResult20 = static_cast<std::intptr_t>(platform::err::BadUnit);

Frame busy(std::uint32_t command) {
    return {WM_XFER_BUSY, command, 0};
}
Frame idle(std::uint32_t command, XferResult result) {
    return {WM_XFER_IDLE, command, static_cast<std::intptr_t>(result)};
}

}  // namespace

TEST(XferThread, FramesEveryCommandWithBusyAndIdleAndKeepsRunningAfterAnUnknownOne) {
    WorkerBench b;
    // A transfer job before any port set-up does not run: result 20.
    b.worker.PostCommand(kJobTransmit);
    ASSERT_EQ(b.idleAfter(kJobTransmit), kResult20);
    b.worker.PostCommand(kJobReceiveOnce);
    b.worker.PostCommand(kJobReceiveContinuous);
    b.worker.PostCommand(42);
    b.worker.PostCommand(kJobNop);
    ASSERT_EQ(b.idleAfter(kJobNop), 0);

    EXPECT_EQ(b.frames(),
              (Frames{idle(0, 0), busy(kCommandStart), idle(kCommandStart, 0), busy(kCommandRun),
                      idle(kCommandRun, 0), busy(kJobTransmit),
                      idle(kJobTransmit, result::PORT_NOT_SET_UP), busy(kJobReceiveOnce),
                      idle(kJobReceiveOnce, result::PORT_NOT_SET_UP), busy(kJobReceiveContinuous),
                      idle(kJobReceiveContinuous, result::PORT_NOT_SET_UP), busy(42),
                      idle(42, result::INTERNAL_ERROR), busy(kJobNop), idle(kJobNop, 0)}));
    EXPECT_EQ(b.worker.GetState(), kStateRunning);
    EXPECT_FALSE(b.worker.IsPortReady());
}

TEST(XferThread, PortSetUpFindsTheLegacyDockwellAndMakesThePortReady) {
    WorkerBench b(cradleOfKind(emu::CradleKind::Legacy, 19200));
    // The name as the port list shows it: only its first token is opened.
    b.worker.SetPort("COM1\tCommunications Port", 115200, kCradleLegacySingle);
    ASSERT_EQ(b.idleAfter(kJobSetupPort), static_cast<std::intptr_t>(result::OK));

    EXPECT_TRUE(b.worker.IsPortReady());
    EXPECT_EQ(b.line.baud(), 115200u);
    EXPECT_EQ(b.cradle.cradleRate(), 115200);
    EXPECT_EQ(b.worker.Engine().PortName(), "COM1");
    EXPECT_TRUE(b.logged(3, "SetupPort:COM1 115200"));
    EXPECT_TRUE(b.logged(3, "Found Legacy-Dockwell at:  19200"));
}

TEST(XferThread, AFailedSetUpKeepsEveryJobAt20UntilOneSucceeds) {
    // A fixed-rate cradle never answers the Legacy dialogue.
    WorkerBench b(cradleOfKind(emu::CradleKind::FixedRate, 115200));
    b.worker.SetPort("COM1", 115200, kCradleLegacySingle);
    const auto failed = b.idleAfter(kJobSetupPort);
    ASSERT_TRUE(failed);
    EXPECT_NE(*failed, 0);
    EXPECT_FALSE(b.worker.IsPortReady());
    b.worker.PostCommand(kJobTransmit);
    EXPECT_EQ(b.idleAfter(kJobTransmit), kResult20);

    b.worker.SetPort("COM1", 115200, kCradleSlim);
    ASSERT_EQ(b.idleAfter(kJobSetupPort, 2), 0);
    EXPECT_TRUE(b.worker.IsPortReady());

    // And a later failure takes the port away again.
    b.worker.SetPort("COM1", 115200, kCradleLegacySingle);
    ASSERT_NE(b.idleAfter(kJobSetupPort, 3), 0);
    EXPECT_FALSE(b.worker.IsPortReady());
}

TEST(XferThread, ShutdownOfAnIdleWorkerEndsItRegularly) {
    WorkerBench b;
    b.worker.SetPort("COM1", 115200, kCradleLegacySingle);
    ASSERT_EQ(b.idleAfter(kJobSetupPort), 0);

    EXPECT_TRUE(b.worker.ShutDownWorker());
    EXPECT_FALSE(b.worker.IsAlive());
    EXPECT_EQ(b.worker.GetExitCode(), 0);
    EXPECT_TRUE(b.logged(3, "Stop"));
    EXPECT_FALSE(b.logged(2, "Xfer thread could not be stopped regularly"));
    // Command 7 reports no idle message of its own.
    EXPECT_EQ(b.frames().back(), busy(kCommandStop));
}

TEST(XferThread, SetPortWithoutAThreadQueuesNothing) {
    RecordingSink sink;
    CDragDrop queue;
    CDragDrop received;
    CXferThread worker(&sink, queue, received);
    EXPECT_STREQ(worker.GetRuntimeClassName(), "CXferThread");
    EXPECT_NO_THROW(worker.SetPort("COM1", 115200, kCradleSlim));
    EXPECT_EQ(worker.GetPriority(), CThread::kPriorityError);
    EXPECT_TRUE(sink.messages().empty());
}

namespace {

// The worker with its port set up for a Legacy Dockwell (found at 19200, moved to 115200), a
// transfer directory and a docked terminal that receives.
struct TransferBench : WorkerBench {
    TransferBench() : WorkerBench(cradleOfKind(emu::CradleKind::Legacy, 19200)) {
        // Job steps, no byte traces: a megabyte of hex dump costs more than the transfer.
        AppLog().SetMaxLevel(3);
        worker.SetupDirectory(dir.path().string());
        worker.SetPort("COM1", 115200, kCradleLegacySingle);
        portResult = idleAfter(kJobSetupPort);
    }
    std::string file(const std::string& name, std::size_t size) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        testsupport::writeFile(dir.path() / name, content);
        queue.Add((dir.path() / name).string());
        return content;
    }
    // lParam of every WM_XFER_PROGRESS with this code.
    std::vector<std::intptr_t> progress(XferProgressCode code) const {
        std::vector<std::intptr_t> out;
        for (const WindowMessage& m : messages(WM_XFER_PROGRESS))
            if (m.wParam == code) out.push_back(m.lParam);
        return out;
    }

    testsupport::TempDir dir;
    std::optional<std::intptr_t> portResult;
    DockedTerminal terminal{line, cradle};
};

std::string text(const DockedTerminal::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(XferThreadTransfer, SendsTheQueueThroughTheDockwellAtRaisedPriority) {
    // Large enough for the 1 % rule to thin the reports; the megabyte case of the rule is the
    // progress object's own test (a megabyte through the emulated cradle takes seconds here).
    constexpr std::intptr_t kBig = 256 * 1024;
    TransferBench b;
    ASSERT_EQ(b.portResult, 0);
    const std::string small = b.file("small.txt", 50);
    const std::string big = b.file("big.bin", static_cast<std::size_t>(kBig));
    std::vector<int> priorities;
    b.terminal.onBlock([&](long) { priorities.push_back(b.worker.GetPriority()); });
    b.terminal.receiveBatch();
    b.worker.PostCommand(kJobTransmit);
    ASSERT_EQ(b.idleAfter(kJobTransmit), 0);

    const auto files = b.terminal.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "small.txt");
    EXPECT_EQ(text(files[0].data), small);
    EXPECT_EQ(files[1].name, "big.bin");
    EXPECT_TRUE(text(files[1].data) == big);
    EXPECT_TRUE(b.terminal.batchEnded());
    EXPECT_TRUE(b.queue.IsEmpty());

    // The 50-byte file reports its one block; the large one about every 1 %.
    const auto starts = b.progress(kProgressFileStart);
    EXPECT_EQ(starts, (std::vector<std::intptr_t>{50, kBig}));
    std::vector<std::size_t> positionsPerFile;
    for (const WindowMessage& m : b.messages(WM_XFER_PROGRESS)) {
        if (m.wParam == kProgressFileStart) positionsPerFile.push_back(0);
        if (m.wParam == kProgressPosition && !positionsPerFile.empty()) ++positionsPerFile.back();
    }
    ASSERT_EQ(positionsPerFile.size(), 2u);
    EXPECT_EQ(positionsPerFile[0], 1u);
    // 1 KB blocks against a step of 1 % (2621 bytes): the first block, then every third.
    EXPECT_EQ(positionsPerFile[1], 86u);
    EXPECT_EQ(b.progress(kProgressFileEnd), (std::vector<std::intptr_t>{0, 0}));

    // Raised while the job ran, back to the worker's own level afterwards.
    ASSERT_FALSE(priorities.empty());
    EXPECT_TRUE(std::all_of(priorities.begin(), priorities.end(),
                            [](int p) { return p == platform::priority::Highest; }));
    EXPECT_EQ(b.worker.GetPriority(), 0);
}

TEST(XferThreadTransfer, AbortEndsTheJobWithUserAbortAndTheWorkerIsIdleAgain) {
    TransferBench b;
    ASSERT_EQ(b.portResult, 0);
    b.file("a.bin", 200 * 1024);
    b.file("b.bin", 1000);
    b.terminal.onBlock([&](long n) {
        if (n == 10) b.worker.RequestStop();
    });
    b.terminal.receiveBatch();
    b.worker.PostCommand(kJobTransmit);
    ASSERT_EQ(b.idleAfter(kJobTransmit), static_cast<std::intptr_t>(result::USER_ABORT));

    EXPECT_LT(b.terminal.files().at(0).data.size(), 200u * 1024);
    EXPECT_EQ(b.progress(kProgressFileEnd).back(), -1);
    EXPECT_TRUE(b.queue.IsEmpty());  // what was left is logged as not sent, not kept
    b.worker.PostCommand(kJobNop);
    EXPECT_EQ(b.idleAfter(kJobNop), 0);
    EXPECT_TRUE(b.worker.IsAlive());
}

TEST(XferThreadTransfer, TransmitQueuedTwiceDuringAJobRunsOnceMore) {
    TransferBench b;
    ASSERT_EQ(b.portResult, 0);
    b.file("a.bin", 20 * 1024);
    b.terminal.onBlock([&](long n) {
        if (n != 3) return;
        b.worker.PostCommand(kJobTransmit);
        b.worker.PostCommand(kJobTransmit);
    });
    b.terminal.receiveBatch();
    b.worker.PostCommand(kJobTransmit);
    ASSERT_EQ(b.idleAfter(kJobTransmit, 2), 0);  // the second finds the queue empty
    b.worker.PostCommand(kJobNop);
    ASSERT_EQ(b.idleAfter(kJobNop), 0);

    EXPECT_EQ(b.messages(WM_XFER_BUSY).size(), 6u);  // 2, 3, 13, 9, 9, 15
    std::size_t transmits = 0;
    for (const WindowMessage& m : b.messages(WM_XFER_BUSY)) transmits += m.wParam == kJobTransmit;
    EXPECT_EQ(transmits, 2u);
}

TEST(XferThreadTransfer, ProgramExitDuringATransferEndsTheWorkerRegularly) {
    TransferBench b;
    ASSERT_EQ(b.portResult, 0);
    b.file("a.bin", 200 * 1024);
    platform::Event running{platform::Event::Reset::Manual};
    b.terminal.onBlock([&](long n) {
        if (n != 5) return;
        running.set();
        // The transfer goes on only once the window has begun to shut down, so that it
        // cannot end before.
        WorkerBench::eventually([&] { return b.worker.Engine().AbortRequested(); });
    });
    b.terminal.receiveBatch();
    b.worker.PostCommand(kJobTransmit);
    ASSERT_TRUE(running.wait(std::chrono::seconds(5)));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(b.worker.ShutDownWorker());
    // Loose: Stop gives up after five waits of 100 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(b.worker.IsAlive());
    EXPECT_EQ(b.idleAfter(kJobTransmit), static_cast<std::intptr_t>(result::USER_ABORT));
    EXPECT_FALSE(b.logged(2, "Xfer thread could not be stopped regularly"));
}

TEST(XferThreadTransfer, ReceiveJobsWaitOnTheLineWithTheTimeoutsGivenInSeconds) {
    TransferBench b;
    ASSERT_EQ(b.portResult, 0);
    // Nothing is sent: one batch gives up after its own time-out (an invitation every 5 s
    // while the time lasts).
    b.worker.SetSingleReceiveTimeout(12);
    const platform::Duration start = b.clock.now();
    b.worker.PostCommand(kJobReceiveOnce);
    EXPECT_EQ(b.idleAfter(kJobReceiveOnce), static_cast<std::intptr_t>(result::NOT_RECEIVED));
    EXPECT_GE(b.clock.now() - start, std::chrono::seconds(10));
    EXPECT_LT(b.clock.now() - start, std::chrono::seconds(20));

    // Batch after batch until the continuous time-out.
    b.worker.SetContinuousTimeout(12);
    b.worker.PostCommand(kJobReceiveContinuous);
    EXPECT_EQ(b.idleAfter(kJobReceiveContinuous),
              static_cast<std::intptr_t>(result::CONTINUOUS_TIMED_OUT));

    // Without one, Abort ends the wait for the next header, which is no failure.
    b.worker.SetContinuousTimeout(0);
    const platform::Duration waitFrom = b.clock.now();
    b.worker.PostCommand(kJobReceiveContinuous);
    ASSERT_TRUE(WorkerBench::eventually(
        [&] { return b.clock.now() - waitFrom > std::chrono::seconds(30); }));
    b.worker.RequestStop();
    EXPECT_EQ(b.idleAfter(kJobReceiveContinuous, 2), 0);
}

TEST(XferThread, SettingsReachTheEngine) {
    WorkerBench b;
    testsupport::TempDir dir;
    EXPECT_TRUE(b.worker.SetupDirectory(dir.path().string()));
    EXPECT_FALSE(b.worker.SetupDirectory((dir.path() / "missing").string()));
    EXPECT_TRUE(b.worker.SetProtocol(3));
    EXPECT_FALSE(b.worker.SetProtocol(4));
    b.worker.SetOptions(0x1);
    EXPECT_EQ(b.worker.Engine().Options(), 0x1u);

    // The window's answer to the overwrite question: options word, then the answer event.
    b.worker.AnswerOverwrite(0x1 | 0x4000);
    EXPECT_EQ(b.worker.Engine().Options(), 0x4001u);
    EXPECT_TRUE(b.worker.Engine().AnswerEvent().isSet());
}

TEST(XferThread, KillLetsTheWorkerGoLogsItAndAbortsTheEngine) {
    WorkerBench b;
    ASSERT_EQ(b.idleAfter(kCommandRun), 0);
    b.worker.Kill(0, false);

    EXPECT_FALSE(b.worker.IsAlive());
    EXPECT_TRUE(b.worker.Engine().AbortRequested());
    EXPECT_TRUE(b.logged(2, "Xfer thread could not be stopped regularly"));
}
