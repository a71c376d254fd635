// The port link over the in-memory line: the parameters it opens with, name mapping, the
// transmit notice, the forwarding of line events, the modem lines and the USB link.
#include <gtest/gtest.h>

#include <mutex>
#include <span>
#include <thread>

#include "FakeSysfs.h"
#include "sendra/serial/CommTimeouts.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/serial/PortLink.h"
#include "worker/RecordingSink.h"

using namespace std::chrono_literals;
using namespace sendra;

namespace {

// The line's device, noting the time-outs each read is made under.
class ReadSpy final : public ICommDevice {
public:
    ReadSpy(std::unique_ptr<ICommDevice> inner, std::vector<COMMTIMEOUTS>& reads)
        : m_inner(std::move(inner)), m_reads(reads) {}
    platform::Clock& clock() override { return m_inner->clock(); }
    SysError open(const std::string& name) override { return m_inner->open(name); }
    void close() override { m_inner->close(); }
    SysError setupQueues(DWORD rx, DWORD tx) override { return m_inner->setupQueues(rx, tx); }
    SysError setState(const DCB& dcb) override { return m_inner->setState(dcb); }
    SysError read(void* buffer, DWORD n, const COMMTIMEOUTS& timeouts, platform::Event& abort,
                  DWORD& got) override {
        m_reads.push_back(timeouts);
        return m_inner->read(buffer, n, timeouts, abort, got);
    }
    SysError write(const void* buffer, DWORD n, const COMMTIMEOUTS& timeouts,
                   platform::Event& abort, DWORD& written) override {
        return m_inner->write(buffer, n, timeouts, abort, written);
    }
    SysError drain(platform::Event& abort) override { return m_inner->drain(abort); }
    SysError flush(platform::Event& abort) override { return m_inner->flush(abort); }
    SysError clearError(CommStatus& status) override { return m_inner->clearError(status); }
    SysError purge(DWORD flags) override { return m_inner->purge(flags); }
    SysError escape(DWORD function) override { return m_inner->escape(function); }
    SysError modemStatus(DWORD& status) override { return m_inner->modemStatus(status); }
    SysError setEventMask(DWORD mask) override { return m_inner->setEventMask(mask); }
    SysError waitEvent(std::span<platform::Event* const> wake, DWORD& events, int& woken) override {
        return m_inner->waitEvent(wake, events, woken);
    }

private:
    std::unique_ptr<ICommDevice> m_inner;
    std::vector<COMMTIMEOUTS>& m_reads;
};

// The line's near end, remembering which port names were opened and how each read waited.
class RecordingProvider : public IDeviceProvider {
public:
    explicit RecordingProvider(MemoryLine& line) : m_line(line) {}
    std::unique_ptr<ICommDevice> createDevice(const std::string& name) override {
        names.push_back(name);
        return std::make_unique<ReadSpy>(m_line.provider().createDevice(name), reads);
    }
    platform::Clock& clock() override { return m_line.clock(); }
    std::vector<std::string> names;
    std::vector<COMMTIMEOUTS> reads;

private:
    MemoryLine& m_line;
};

class TestLink : public CPortLink {
public:
    ~TestLink() override { StopLineEvents(); }
    DWORD OnCommEvent(DWORD events) override {
        std::lock_guard lock(mutex);
        seen |= events;
        arrived.set();
        return 0;
    }
    std::mutex mutex;
    DWORD seen = 0;
    platform::Event arrived;
};

class PortLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.SetDeviceProvider(&provider);
        link.SetMessageSink(&sink);
        link.SetSystemRoot(sys.root());
    }

    platform::VirtualClock clock;
    MemoryLine line{clock};
    RecordingProvider provider{line};
    test::RecordingSink sink;
    FakeSysfs sys;
    TestLink link;
};

}  // namespace

TEST_F(PortLinkTest, OpensWithTheTransferLineParameters) {
    ASSERT_EQ(link.Open("com3", 57600, 1), 0u);
    EXPECT_EQ(provider.names, std::vector<std::string>{"COM3"});
    EXPECT_EQ(link.PortName(), "COM3");
    EXPECT_EQ(link.ShortPortName(), "com3");
    EXPECT_TRUE(link.IsPortOpen());
    EXPECT_EQ(line.baud(), 57600u);
    EXPECT_TRUE(line.ctsFlow());
    EXPECT_TRUE(line.dtr());
    EXPECT_TRUE(line.rts());
    EXPECT_EQ(&link.Clock(), &clock);

    const COMMTIMEOUTS& t = link.SerialPort()->Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, 100u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 500u);

    // A read that finds nothing costs its 100 ms of the port's clock.
    std::uint8_t buf[19];
    EXPECT_EQ(link.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(clock.now(), 100ms);
    int b = -1;
    EXPECT_EQ(link.ReadByteIfAvailable(b), 0);
    EXPECT_EQ(clock.now(), 100ms);
    line.write("Z");
    EXPECT_EQ(link.ReadByteIfAvailable(b), 1);
    EXPECT_EQ(b, 'Z');
}

TEST_F(PortLinkTest, BytesKnownToBeQueuedAreReadWithoutAWait) {
    // A read under the port's time-outs first waits for the line to be readable: a system
    // call a block, for bytes the queue query has just counted.
    ASSERT_EQ(link.Open("COM1", 115200, 0), 0u);
    const auto readsAtOnce = [&] {
        EXPECT_EQ(provider.reads.size(), 1u);
        const bool atOnce = !provider.reads.empty() && readReturnsAtOnce(provider.reads[0]);
        provider.reads.clear();
        return atOnce;
    };
    int b = -1;
    line.write("A");
    EXPECT_EQ(link.ReadByteIfAvailable(b), 1);
    EXPECT_EQ(b, 'A');
    EXPECT_TRUE(readsAtOnce());
    line.write("BC");
    std::uint8_t buf[8];
    EXPECT_EQ(link.ReadAvailable(buf, sizeof buf), 2u);
    EXPECT_TRUE(readsAtOnce());
    // A read that is to wait for its byte still waits under the port's time-outs.
    EXPECT_EQ(link.ReadByte(b), 0);
    EXPECT_EQ(clock.now(), 100ms);
    EXPECT_FALSE(readsAtOnce());
}

TEST_F(PortLinkTest, HandleForNameKnowsTheShortAndTheTranslatedName) {
    sys.addUsb("ttyACM0", "ZMT", "Veltrix USB Port");
    EXPECT_EQ(link.HandleForName("USB"), nullptr);  // no port yet
    ASSERT_EQ(link.Open("USB", 115200, 0), 0u);
    EXPECT_EQ(provider.names, std::vector<std::string>{"ttyACM0"});
    EXPECT_NE(link.HandleForName("USB"), nullptr);
    EXPECT_NE(link.HandleForName("ttyACM0   ZMT Veltrix USB Port"), nullptr);
    EXPECT_EQ(link.HandleForName("usb"), nullptr);
    EXPECT_EQ(link.HandleForName("ttyACM1"), nullptr);
}

TEST_F(PortLinkTest, WritesPostTheTransmitNotice) {
    ASSERT_EQ(link.Open("COM1", 9600, 0), 0u);
    ASSERT_TRUE(link.WriteByte(0x15));
    ASSERT_TRUE(link.Write("\x01\x00\xFF", 3));
    EXPECT_EQ(line.read(), (std::vector<std::uint8_t>{0x15, 0x01, 0x00, 0xFF}));

    // A write held by CTS fails and posts nothing.
    ASSERT_TRUE(link.SetCtsHandshake(1));
    EXPECT_FALSE(link.WriteByte('x'));
    const std::vector<WindowMessage> want = {{WM_USER + 1018, 1, 0, {}},
                                             {WM_USER + 1018, 3, 0, {}}};
    EXPECT_EQ(sink.messages(), want);
}

TEST_F(PortLinkTest, LineEventsReachTheInstanceThroughTheForwardingCallback) {
    EXPECT_EQ(CPortLink::Instance(), &link);
    ASSERT_EQ(link.Open("COM1", 9600, 0), 0u);
    // The open arms the device for received bytes, the line-event thread for its events.
    for (int i = 0; i < 2000 && line.eventMaskWrites() < 2; ++i) std::this_thread::sleep_for(1ms);
    line.setDsr(true);
    for (int i = 0; i < 50; ++i) {
        {
            std::lock_guard lock(link.mutex);
            if (link.seen & EV_DSR) break;
        }
        link.arrived.wait(100ms);
    }
    std::lock_guard lock(link.mutex);
    EXPECT_TRUE(link.seen & EV_DSR);
}

TEST_F(PortLinkTest, ModemLineOperationsDriveTheLine) {
    ASSERT_EQ(link.Open("COM1", 9600, 0), 0u);
    ASSERT_TRUE(link.DropRts());
    ASSERT_TRUE(link.DropDtr());
    EXPECT_FALSE(line.rts());
    EXPECT_FALSE(line.dtr());
    ASSERT_TRUE(link.RaiseRts());
    EXPECT_TRUE(line.rts());
    line.setCts(true);
    DWORD status = 0;
    ASSERT_TRUE(link.GetModemStatus(status));
    EXPECT_EQ(status, MS_CTS_ON);
    EXPECT_TRUE(link.FlushTransmit());

    ASSERT_TRUE(link.SetBaudAndCts(19200, 0));
    EXPECT_EQ(line.baud(), 19200u);
    // A rate the device refuses: the link keeps the rate asked for, the line its old one.
    EXPECT_FALSE(link.SetBaudAndCts(0, 0));
    EXPECT_EQ(link.Baud(), 0);
    EXPECT_EQ(line.baud(), 19200u);
    EXPECT_EQ(link.GetLastError(), platform::err::InvalidParameter);
}

TEST_F(PortLinkTest, DirectUsbLinkFailsAndKeepsFailing) {
    const SysError first = link.Open("USB Port", 57600, 0);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(link.Open("USB Port", 57600, 0), first);
    EXPECT_TRUE(provider.names.empty());
    EXPECT_FALSE(link.IsPortOpen());

    // Everything that needs the serial port fails; the rate is still stored.
    EXPECT_FALSE(link.SetBaudAndCts(57600, 1));
    EXPECT_EQ(link.Baud(), 57600);
    EXPECT_EQ(link.GetLastError(), first);
    std::uint8_t b;
    EXPECT_EQ(link.Read(&b, 1), 0u);
    EXPECT_FALSE(link.WriteByte(1));
    EXPECT_FALSE(link.RaiseDtr());
    EXPECT_EQ(link.HandleForName("USB Port"), nullptr);
    EXPECT_TRUE(sink.messages().empty());

    // A serial open replaces the USB link.
    EXPECT_EQ(link.Open("COM1", 9600, 0), 0u);
    EXPECT_NE(link.HandleForName("COM1"), nullptr);
}

TEST(PortLinkInstance, IsClearedWhenTheLinkGoes) {
    {
        TestLink link;
        EXPECT_EQ(CPortLink::Instance(), &link);
    }
    EXPECT_EQ(CPortLink::Instance(), nullptr);
}
