// The serial port object over the in-memory line on a virtual clock: time-outs, scheduled
// bytes, modem lines, line events and faults, all deterministic and without real waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "sendra/serial/Comm.h"
#include "sendra/serial/MemoryLine.h"

using namespace std::chrono_literals;
using namespace sendra;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

class MemoryComm : public ::testing::Test {
protected:
    void SetUp() override {
        comm.SetDeviceProvider(&line.provider());
        comm.SetPortName("COM2");
    }

    void openLinked() {
        {
            DCB dcb = comm.Dcb();
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
            comm.SetDcb(dcb);
        }
        ASSERT_TRUE(comm.Open());
        ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
        ASSERT_TRUE(comm.SetWriteTimeouts(2, 500));
    }

    platform::Duration now() const { return clock.now(); }

    // Waits until the device mask has been written `writes` times.
    void waitMaskWrites(unsigned writes) {
        for (int i = 0; i < 2000 && line.eventMaskWrites() < writes; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(line.eventMaskWrites(), writes);
    }
    // Events before the line-event thread has set its mask are not seen (as on a real
    // port); wait until it has. Writes: the open's and the thread's own; a thread that has
    // just started takes its mask as it starts and does not set it again.
    void waitArmed() { waitMaskWrites(2); }

    platform::VirtualClock clock;
    MemoryLine line{clock};
    CComm comm;
};

// Records line events from the line-event thread and lets the test wait for them.
struct EventLog {
    std::mutex mutex;
    std::vector<DWORD> events;
    platform::Event arrived{platform::Event::Reset::Auto};

    CComm::EventCallback callback() {
        return [this](DWORD ev) {
            {
                std::lock_guard lock(mutex);
                events.push_back(ev);
            }
            arrived.set();
        };
    }
    // Waits until an event with one of `bits` came; returns the event word (0: none).
    DWORD waitFor(DWORD bits) {
        for (int i = 0; i < 50; ++i) {
            {
                std::lock_guard lock(mutex);
                for (DWORD ev : events)
                    if (ev & bits) return ev;
            }
            arrived.wait(100ms);
        }
        return 0;
    }
    void clear() {
        std::lock_guard lock(mutex);
        events.clear();
    }
};

}  // namespace

TEST_F(MemoryComm, ReadTimeOutsCostVirtualTimeOnly) {
    openLinked();
    std::uint8_t buf[19];
    platform::Stopwatch real;
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(now(), 5000ms);  // 50 reads of exactly 100 ms
    EXPECT_LT(real.elapsedMs(), 2000.0);
    EXPECT_EQ(&comm.Clock(), &clock);
}

TEST_F(MemoryComm, ConstructionDefaultsReturnAtOnce) {
    ASSERT_TRUE(comm.Open());
    std::uint8_t buf[8];
    EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(now(), 0ms);
    line.write("ab");
    EXPECT_EQ(comm.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(now(), 0ms);
}

TEST_F(MemoryComm, ScheduledBytesArriveAtTheirTime) {
    openLinked();
    line.writeAt(250ms, bytes("V2.10"));
    std::uint8_t buf[19];
    EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(now(), 100ms);
    EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(now(), 200ms);
    // The bytes come at 250 ms; the read started at 200 ms ends at its 100 ms total.
    EXPECT_EQ(comm.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(now(), 300ms);
    EXPECT_EQ(Bytes(buf, buf + 5), bytes("V2.10"));

    // A full buffer returns as soon as it is full.
    line.writeAfter(30ms, bytes("xyz"));
    EXPECT_EQ(comm.Read(buf, 3), 3u);
    EXPECT_EQ(now(), 330ms);
}

TEST_F(MemoryComm, HookAnswersOnTheWritingThreadBeforeTheWriteReturns) {
    openLinked();
    std::vector<NearEvent> seen;
    line.setHook([&](const NearEvent& ev) {
        seen.push_back(ev);
        if (ev.kind == NearEvent::Kind::Data && ev.bytes == bytes("V")) line.write("V1.2");
    });
    ASSERT_TRUE(comm.WriteByte('V'));
    EXPECT_EQ(line.read(), bytes("V"));
    std::uint8_t buf[19];
    EXPECT_EQ(comm.Read(buf, 4), 4u);
    EXPECT_EQ(now(), 0ms);

    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 19200;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.ApplySettings());
    ASSERT_TRUE(comm.EscapeCommFunction(CLRRTS));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].kind, NearEvent::Kind::Rate);
    EXPECT_EQ(seen[1].baud, 19200u);
    EXPECT_EQ(seen[2].kind, NearEvent::Kind::ModemLines);
    EXPECT_TRUE(seen[2].dtr);
    EXPECT_FALSE(seen[2].rts);
    EXPECT_EQ(line.baud(), 19200u);
    line.setHook(nullptr);  // `seen` goes before the port closes
}

TEST_F(MemoryComm, ModemLinesAreWiredLikeACradleCable) {
    EXPECT_FALSE(line.isOpen());
    openLinked();
    EXPECT_TRUE(line.isOpen());
    EXPECT_TRUE(line.dtr());  // DTR control "enable" raises it at open
    EXPECT_TRUE(line.rts());
    EXPECT_EQ(line.baud(), 9600u);

    DWORD status = 0xFF;
    ASSERT_TRUE(comm.GetCommModemStatus(status));
    EXPECT_EQ(status, 0u);
    line.setCts(true);
    line.setDsr(true);
    ASSERT_TRUE(comm.GetCommModemStatus(status));
    EXPECT_EQ(status, MS_CTS_ON | MS_DSR_ON);

    comm.Close();
    EXPECT_FALSE(line.dtr());
    EXPECT_FALSE(line.rts());
    EXPECT_FALSE(line.isOpen());
}

TEST_F(MemoryComm, SecondOpenOfTheLineIsDenied) {
    openLinked();
    CComm other;
    other.SetDeviceProvider(&line.provider());
    EXPECT_FALSE(other.Open());
    EXPECT_EQ(other.LastError(), platform::err::AccessDenied);
    EXPECT_TRUE(line.isOpen());
}

TEST_F(MemoryComm, CtsFlowControlHoldsAWriteUntilItTimesOut) {
    {
        DCB dcb = comm.Dcb();
        dcb.fOutxCtsFlow = true;
        comm.SetDcb(dcb);
    }
    openLinked();
    const Bytes block(100, 0x55);
    EXPECT_FALSE(comm.Write(block.data(), 100));
    EXPECT_EQ(now(), 700ms);          // 2 ms per byte + 500 ms
    EXPECT_EQ(line.available(), 0u);  // what did not leave is not sent later

    line.setCtsAt(now() + 40ms, true);
    EXPECT_TRUE(comm.WriteByte(0x1B));
    EXPECT_EQ(now(), 740ms);
    EXPECT_EQ(line.read(), Bytes{0x1B});
}

TEST_F(MemoryComm, CtsAndDsrChangesReachTheCallback) {
    openLinked();
    EventLog log;
    ASSERT_TRUE(comm.SetEventCallback(log.callback(), EV_RXCHAR | EV_CTS | EV_DSR));
    waitArmed();
    line.setCts(true);
    EXPECT_TRUE(log.waitFor(EV_CTS) & EV_CTS);
    line.setDsr(true);
    EXPECT_TRUE(log.waitFor(EV_DSR) & EV_DSR);
    line.write("x");
    EXPECT_TRUE(log.waitFor(EV_RXCHAR) & EV_RXCHAR);

    // A line error is watched by the thread, but alone it calls nobody: the callback
    // comes only for words with a bit of its mask (and then gets the whole word).
    log.clear();
    line.injectLineError(CE_FRAME);
    line.setDsr(false);
    EXPECT_TRUE(log.waitFor(EV_DSR));
    {
        std::lock_guard lock(log.mutex);
        for (DWORD ev : log.events) EXPECT_NE(ev & (EV_RXCHAR | EV_CTS | EV_DSR), 0u) << ev;
    }

    ASSERT_TRUE(comm.SetEventCallback(nullptr, 0));
    EXPECT_EQ(comm.EventThreadResult(), 0u);
    EXPECT_EQ(line.eventMask(), 0u);  // the stopped thread cleared the mask
}

TEST_F(MemoryComm, RearmWithTheSameMaskKeepsTheDeviceMask) {
    openLinked();
    EventLog log;
    ASSERT_TRUE(comm.SetEventCallback(log.callback(), EV_RXCHAR | EV_CTS | EV_DSR));
    waitArmed();
    line.setCts(true);
    ASSERT_TRUE(log.waitFor(EV_CTS));
    const unsigned armed = line.eventMaskWrites();
    EXPECT_EQ(line.eventMask(), EV_RXCHAR | EV_CTS | EV_DSR | EV_ERR);

    log.clear();
    ASSERT_TRUE(comm.SetEventCallback(log.callback(), EV_RXCHAR | EV_CTS | EV_DSR));
    line.setDsr(true);
    ASSERT_TRUE(log.waitFor(EV_DSR));
    EXPECT_EQ(line.eventMaskWrites(), armed);

    // Another mask: the thread clears the device mask and sets the new one.
    log.clear();
    ASSERT_TRUE(comm.SetEventCallback(log.callback(), EV_CTS));
    waitMaskWrites(armed + 2);
    EXPECT_EQ(line.eventMask(), EV_CTS | EV_RXCHAR | EV_ERR);
    line.setDsr(false);
    line.setCts(false);
    EXPECT_EQ(log.waitFor(EV_CTS), EV_CTS);  // DSR is no longer in the device mask
}

TEST_F(MemoryComm, ReadAvailableSkipsOnceForALineError) {
    openLinked();
    line.write("abc");
    line.injectLineError(CE_FRAME);
    std::uint8_t buf[8];
    EXPECT_EQ(comm.ReadAvailable(buf, sizeof buf), 0u);
    EXPECT_EQ(comm.ErrorFlags(), CE_FRAME);
    EXPECT_EQ(comm.ReadAvailable(buf, 2), 2u);
    EXPECT_EQ(comm.InQueue(), 1u);
    EXPECT_EQ(comm.ReadAvailable(buf, sizeof buf), 1u);
    EXPECT_EQ(comm.ReadAvailable(buf, sizeof buf), 0u);
    EXPECT_EQ(now(), 0ms);  // never waits
}

TEST_F(MemoryComm, ReceiveQueueOverflowLosesTheRestAndSaysSo) {
    comm.SetQueueSizes(4, 4);
    openLinked();
    line.write("abcdef");
    EXPECT_EQ(comm.InQueue(), 4u);
    EXPECT_EQ(comm.ErrorFlags(), CE_RXOVER);
}

TEST_F(MemoryComm, FaultsAreSeededAndDeterministic) {
    auto run = [](std::uint32_t seed) {
        platform::VirtualClock c;
        MemoryLine l(c, seed);
        CComm port;
        port.SetDeviceProvider(&l.provider());
        EXPECT_TRUE(port.Open());
        l.setFaults(FaultPlan{0.1, 0.1, 0.1}, FaultPlan{});
        Bytes sent(2000);
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i);
        l.write(sent);
        Bytes got(4000);
        got.resize(port.Read(got.data(), static_cast<DWORD>(got.size())));
        EXPECT_NE(got, sent);
        // About a tenth dropped and a tenth inserted: the count stays near 2000.
        EXPECT_NEAR(static_cast<double>(got.size()), 2000.0, 200.0);
        return got;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST_F(MemoryComm, MismatchedRatesGarbleBothWays) {
    openLinked();
    line.setFarBaud(19200);
    line.write("V1.2");
    std::uint8_t buf[8];
    ASSERT_EQ(comm.Read(buf, 4), 4u);
    EXPECT_NE(Bytes(buf, buf + 4), bytes("V1.2"));
    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 19200;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.ApplySettings());
    line.write("V1.2");
    ASSERT_EQ(comm.Read(buf, 4), 4u);
    EXPECT_EQ(Bytes(buf, buf + 4), bytes("V1.2"));
}

TEST_F(MemoryComm, CloseEndsAReadWaitingForAnotherThread) {
    // On the system clock the line waits in real time for a peer thread.
    MemoryLine realLine;
    CComm port;
    port.SetDeviceProvider(&realLine.provider());
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetReadTimeouts(0, 0, 0));
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t b[4];
        result = static_cast<int>(port.Read(b, 4));
    });
    std::thread peer([&] {
        std::this_thread::sleep_for(20ms);
        realLine.write("ab");
    });
    peer.join();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(result.load(), -1);  // two of four bytes: still waiting
    port.Close();
    reader.join();
    EXPECT_EQ(result.load(), 0);
}
