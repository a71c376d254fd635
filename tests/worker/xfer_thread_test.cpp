// The transfer worker on the in-memory line with the cradle emulator, on a virtual clock: how
// it frames commands for the window, the port-ready rule, the port set-up job and shutdown.

#include <gtest/gtest.h>

#include "WorkerBench.h"
#include "platform/SysError.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferResults.h"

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
    WorkerBench b(cradleConfig(emu::CradleKind::Legacy, 19200));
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
    WorkerBench b(cradleConfig(emu::CradleKind::FixedRate, 115200));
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
