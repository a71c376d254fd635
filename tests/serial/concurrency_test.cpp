// The serial layer driven from as many threads as the program drives it: the transfer
// thread reading, writing, changing settings and reopening the port, the window asking
// which port is open and how it is set, and the line-event thread reporting CTS and DSR.
// Each case checks what must hold whatever the interleaving; the ThreadSanitizer tree runs
// the same cases and fails on any race they reach.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeSysfs.h"
#include "platform/Pty.h"
#include "sendra/serial/Comm.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/serial/PortLink.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using namespace sendra;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// Runs body on a thread of its own until stop() or the end of the scope.
class Busy {
public:
    explicit Busy(std::function<void()> body)
        : m_thread([this, body = std::move(body)] {
              while (!m_stop.load()) body();
          }) {}
    ~Busy() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class CommOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VELTRIX_LOCK_DIR", locks.path().c_str(), 1);
        ASSERT_EQ(pty.open(), 0u);
        comm.SetPortName(pty.slavePath());
        ASSERT_TRUE(comm.Open()) << comm.LastError();
        ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
        ASSERT_TRUE(comm.SetWriteTimeouts(2, 500));
    }
    void TearDown() override { ::unsetenv("VELTRIX_LOCK_DIR"); }

    testsupport::TempDir locks;
    platform::Pty pty;
    CComm comm;
};

}  // namespace

// Data in both directions arrives whole and in order while a third thread changes the line
// settings and a fourth asks which port is open, as the window does.
TEST_F(CommOnPty, DataStaysWholeWhileSettingsChangeAndTheWindowAsks) {
    struct Case {
        const char* name;
        bool changeSettings;
        bool askForThePort;
    };
    for (const Case& c : {Case{"settings", true, false}, Case{"window", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        const auto out = pattern(40000, 3);
        const auto in = pattern(40000, 7);
        std::vector<std::uint8_t> received;
        std::vector<std::uint8_t> sent;

        std::vector<std::unique_ptr<Busy>> others;
        if (c.changeSettings) {
            others.push_back(std::make_unique<Busy>([&, rate = 0u]() mutable {
                DCB dcb = comm.Dcb();
                dcb.BaudRate = (rate++ % 2) ? 115200 : 57600;
                comm.SetDcb(dcb);
                comm.ApplySettings();
            }));
        }
        if (c.askForThePort) {
            others.push_back(std::make_unique<Busy>([&] {
                EXPECT_NE(comm.HandleIfOpen(pty.slavePath()), nullptr);
                EXPECT_EQ(comm.GetPortName(), pty.slavePath());
                (void)comm.Dcb();
            }));
        }
        std::thread writer([&] {
            for (std::size_t at = 0; at < out.size(); at += 1000)
                ASSERT_TRUE(comm.Write(out.data() + at, 1000));
        });
        std::thread reader([&] {
            std::uint8_t buffer[512];
            for (int idle = 0; received.size() < in.size() && idle < 50;) {
                const DWORD n = comm.Read(buffer, sizeof buffer);
                idle = n == 0 ? idle + 1 : 0;
                received.insert(received.end(), buffer, buffer + n);
            }
        });
        // In small pieces, as a line delivers them: a read then waits for the rest of its
        // buffer by the line's rate, which the settings thread is changing.
        for (std::size_t at = 0; at < in.size(); at += 40) {
            ASSERT_TRUE(pty.write(in.data() + at, 40, 2000ms));
            if (at % 400 == 0) std::this_thread::sleep_for(200us);
        }
        sent = pty.readExactly(out.size(), 5000ms);
        writer.join();
        reader.join();
        others.clear();
        EXPECT_EQ(sent, out);
        EXPECT_EQ(received, in);
    }
}

namespace {

class Link : public CPortLink {
public:
    ~Link() override { StopLineEvents(); }
    DWORD OnCommEvent(DWORD events) override {
        // What the cradle layer does on a line event: it looks at the modem lines.
        DWORD status = 0;
        GetModemStatus(status);
        std::lock_guard lock(mutex);
        seen |= events;
        arrived.set();
        return 0;
    }
    DWORD takeSeen() {
        std::lock_guard lock(mutex);
        return std::exchange(seen, 0);
    }
    std::mutex mutex;
    DWORD seen = 0;
    platform::Event arrived;
};

class LinkOnLine : public ::testing::Test {
public:
    void SetUp() override {
        sys.addUsb("ttyACM0", "ZMT", "Veltrix USB Port");
        link.SetDeviceProvider(&line.provider());
        link.SetSystemRoot(sys.root());
    }
    MemoryLine line;
    FakeSysfs sys;
    Link link;
};

}  // namespace

// The transfer thread reopens the port again and again, now a serial port, now the direct
// USB link that replaces the port object, while another thread does what the window or the
// line does meanwhile. Every answer names the port that is open, or none.
TEST_F(LinkOnLine, TheWindowAndTheLineMeetAPortBeingReopened) {
    struct Case {
        const char* name;
        std::function<void(LinkOnLine&)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"window asks for the port",
         [](LinkOnLine& t) {
             ICommDevice* handle = t.link.HandleForName("COM1");
             if (handle == nullptr) handle = t.link.HandleForName("USB");
             const std::string name = t.link.PortName();
             EXPECT_TRUE(name == "COM1" || name == "ttyACM0" || name == "USB Port" || name.empty())
                 << name;
         }},
        {"window reads the line settings",
         [](LinkOnLine& t) {
             // The settings may already be those of the next open; never torn ones.
             for (const char* name : {"COM1", "USB"}) {
                 DCB dcb;
                 if (t.link.LineSettingsFor(name, dcb)) {
                     EXPECT_TRUE(dcb.BaudRate == 9600u || dcb.BaudRate == 57600u) << dcb.BaudRate;
                 }
             }
         }},
        {"line events while the port changes",
         [flip = false](LinkOnLine& t) mutable {
             flip = !flip;
             t.line.setDsr(flip);
             t.line.setCts(!flip);
             std::this_thread::sleep_for(50us);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Busy other([&] { c.meanwhile(*this); });
        for (int i = 0; i < 60; ++i) {
            switch (i % 3) {
                case 0:
                    EXPECT_EQ(link.Open("COM1", 9600, 0), 0u);
                    break;
                case 1:
                    EXPECT_EQ(link.Open("USB", 57600, 0), 0u);
                    break;
                default:
                    EXPECT_NE(link.Open("USB Port", 57600, 0), 0u);
                    EXPECT_EQ(link.HandleForName("USB Port"), nullptr);
                    break;
            }
        }
        other.stop();
        EXPECT_EQ(link.Open("COM1", 9600, 0), 0u);
        EXPECT_NE(link.HandleForName("COM1"), nullptr);
    }
}

// A freshly opened port reports the first CTS or DSR change after its line-event thread has
// armed the device: the thread must not start by clearing and re-arming it, which lets a
// change in between go unseen (on a serial device the driver's baseline is taken anew).
TEST(LinkLineEvents, TheFirstChangeAfterOpeningIsReported) {
    MemoryLine line;
    int missed = 0;
    int rearmed = 0;
    constexpr int kOpens = 100;
    for (int i = 0; i < kOpens; ++i) {
        Link link;
        link.SetDeviceProvider(&line.provider());
        const unsigned before = line.eventMaskWrites();
        ASSERT_EQ(link.Open("COM1", 9600, 0), 0u);
        // The open arms the device for received bytes, the thread for its events.
        for (int w = 0; w < 2000 && line.eventMaskWrites() < before + 2; ++w)
            std::this_thread::sleep_for(100us);
        line.setDsr(i % 2 == 0);
        bool seen = false;
        for (int w = 0; w < 20 && !seen; ++w) {
            link.arrived.wait(50ms);
            seen = (link.takeSeen() & EV_DSR) != 0;
        }
        missed += seen ? 0 : 1;
        rearmed += line.eventMaskWrites() != before + 2 ? 1 : 0;
    }
    EXPECT_EQ(missed, 0) << "of " << kOpens << " opens";
    EXPECT_EQ(rearmed, 0) << "of " << kOpens << " opens";
}
