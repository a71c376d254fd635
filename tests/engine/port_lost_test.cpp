// A port whose far end goes away in the middle of a job (a pulled USB adapter, a line that
// hangs up, a closed pseudo-terminal): the job ends at once with the device's error, not
// with a time-out after the whole retry budget, and nothing spins on the dead device.
// Real pseudo-terminals on the system clock: the master is closed while the engine works.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "EngineBench.h"
#include "platform/Pty.h"
#include "sendra/xfer/StringTable.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace enginetest;

namespace {

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct PtyEngine {
    PtyEngine() {
        if (pty.open() != 0) return;
        slavePath = pty.slavePath();
        b.engine.SetDeviceProvider(nullptr);  // the real serial device code on the pty slave
        opened = b.engine.SetupPort(pty.slavePath(), 115200, kCradleSlim) == result::OK;
    }
    ~PtyEngine() { b.engine.RequestAbort(); }

    // Waits (real time) for the first byte the engine sends.
    bool engineSpoke() { return !pty.read(1, 5000ms).empty(); }

    // Closes the far end while the job runs; then the job must end with the lost port at
    // once, and after it the process must be quiet (no thread polling the dead device).
    void expectPortLostResult(std::future<XferResult>& job) {
        const double cpuBefore = processCpuMs();
        pty.close();
        ASSERT_EQ(job.wait_for(3s), std::future_status::ready)
            << "the job went on after its port was gone";
        EXPECT_EQ(job.get(), platform::err::DeviceNotConnected);
        std::this_thread::sleep_for(300ms);
        EXPECT_LT(processCpuMs() - cpuBefore, 250.0) << "something spins on the dead port";
        EXPECT_TRUE(b.log.has("Port lost: " + slavePath + " (The device is not connected.)"));
        EXPECT_TRUE(b.showedStatus(ids::IDS_CONNECTION_NOT_WORKING));
        EXPECT_FALSE(b.log.has("EXC_TIMEOUT"));
        EXPECT_TRUE(b.log.has("EXC_PORT_LOST"));
    }

    EngineBench b{&platform::systemClock(), 6};
    platform::Pty pty;
    std::string slavePath;
    bool opened = false;
};

}  // namespace

TEST(PortLost, ReceiveEndsAtOnceWhenThePtyCloses) {
    PtyEngine p;
    ASSERT_TRUE(p.opened);
    p.b.engine.SetProtocol(PK_YMODEM);
    auto job = std::async(std::launch::async, [&] { return p.b.engine.ReceiveFiles(false); });
    // The invitation came; a header block starts and then the line is gone.
    ASSERT_TRUE(p.engineSpoke());
    ASSERT_TRUE(p.pty.write(std::string("\x01\x00\xFF" "file.txt", 11)));
    std::this_thread::sleep_for(50ms);
    p.expectPortLostResult(job);
}

TEST(PortLost, SendEndsAtOnceWhenThePtyCloses) {
    PtyEngine p;
    ASSERT_TRUE(p.opened);
    p.b.engine.SetProtocol(PK_YMODEM);
    p.b.queue.Add(p.b.file("big.bin", std::string(200000, 'x')).string());
    auto job = std::async(std::launch::async, [&] { return p.b.engine.XmitFiles(); });
    // The invitation, repeated as a receiver does, until the header comes; the file's
    // blocks follow until the line is gone.
    bool header = false;
    for (int i = 0; i < 25 && !header; ++i) {
        ASSERT_TRUE(p.pty.write("C"));
        header = !p.pty.read(1, 200ms).empty();
    }
    ASSERT_TRUE(header);
    ASSERT_TRUE(p.pty.write("\x06" "C"));
    std::this_thread::sleep_for(50ms);
    p.expectPortLostResult(job);
}
