// The network port against real RFC 2217 servers started by the test: ser2net in front of a
// pseudo-terminal, and pyserial's port manager in front of a loop-back port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/Pty.h"
#include "platform/TcpSocket.h"
#include "sendra/serial/Comm.h"
#include "sendra/serial/PortLink.h"
#include "sendra/serial/Rfc2217Codec.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using namespace sendra;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Gets a port number by listening on port 0 of the loop-back address and reading back the port
// that was given. Callers use it either for a server they start themselves or, in the refusal
// test, as a port that nothing listens on.
std::uint16_t freePort() {
    platform::TcpListener l;
    EXPECT_EQ(l.listen("127.0.0.1", 0), 0u);
    return l.port();
}

// Uses the absolute path when that file exists and otherwise falls back to the bare program name.
std::string program(const char* absolute, const char* name) {
    return fs::exists(absolute) ? absolute : name;
}

// Opens `name` on comm, retrying while the server is still starting.
bool openWhenReady(CComm& comm, const std::string& name) {
    comm.SetPortName(name);
    // Tries up to 100 times, 50 ms apart (about 5 s in all), because the server child may not be
    // accepting connections yet when the test begins.
    for (int i = 0; i < 100; ++i) {
        if (comm.Open()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Keeps reading until n bytes have arrived or 50 Read calls have gone by, since one Read may
// return fewer bytes than asked. The buffer is then shrunk to what actually came, so a short read
// shows up as a mismatch in the test's comparison.
Bytes readAll(CComm& comm, std::size_t n) {
    Bytes out(n);
    DWORD got = 0;
    for (int i = 0; i < 50 && got < n; ++i)
        got += comm.Read(out.data() + got, static_cast<DWORD>(n - got));
    out.resize(got);
    return out;
}

// Builds 258 bytes: 255 down to 0 (i=0 gives 255, i=255 gives 0), then two more 0xFF. 0xFF is the
// Telnet command byte, so the network port must escape it in both directions, including the
// doubled pair at the end.
Bytes allByteValues() {
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(255 - i));
    b.push_back(0xFF);
    b.push_back(0xFF);
    return b;
}

// Fixture: ser2net serves the slave side of a pseudo-terminal with RFC 2217 on a free port, set up
// at 9600 8N1. Tests then check the slave's baud rate and read and write the pseudo-terminal
// directly.
class Ser2netPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pty.open(), 0u);
        // The port must be chosen before the configuration is written, because the configuration
        // names it.
        port = freePort();
        const fs::path config = dir.path() / "ser2net.yaml";
        std::ofstream(config) << "connection: &test\n"
                              << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                              << "  connector: serialdev," << pty.slavePath() << ",9600n81,local\n";
        // The server's output goes to a log file in the temporary directory. It may not be
        // listening yet when SetUp returns, which is why the tests open with retries.
        ASSERT_EQ(server.start({program("/usr/sbin/ser2net", "ser2net"), "-n", "-u", "-c",
                                config.string(), "-P", (dir.path() / "pid").string()},
                               (dir.path() / "log").string()),
                  0u);
        name = "rfc2217://127.0.0.1:" + std::to_string(port);
    }

    testsupport::TempDir dir;
    platform::Pty pty;
    platform::ChildProcess server;
    std::uint16_t port = 0;
    std::string name;
};

// Fixture running the Python loop-back server script, which writes its listening port into a file.
// SetUp polls for that file for up to 200 × 25 ms = 5 s, then reads the port back as text.
class LoopServer : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path portFile = dir.path() / "port";
        const fs::path script = fs::path(VELTRIX_TEST_SOURCE_DIR) / "rfc2217_loop_server.py";
        ASSERT_EQ(server.start(
                      {program("/usr/bin/python3", "python3"), script.string(), portFile.string()},
                      (dir.path() / "log").string()),
                  0u);
        for (int i = 0; i < 200 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(25ms);
        ASSERT_TRUE(fs::exists(portFile)) << "the loop-back server did not start";
        std::string port;
        std::ifstream(portFile) >> port;
        // A host name is used here rather than an address.
        name = "rfc2217://localhost:" + port;
    }

    testsupport::TempDir dir;
    platform::ChildProcess server;
    std::string name;
};

}  // namespace

TEST_F(Ser2netPty, SetsTheRateAndCarriesEveryByteValueBothWays) {
    CComm comm;
    {
        // The rate is set in the DCB before Open, so Open itself has to apply 57600 to the remote
        // port, as checked at the pseudo-terminal.
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 57600;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(openWhenReady(comm, name)) << comm.LastError();
    ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
    ASSERT_TRUE(comm.SetWriteTimeouts(2, 500));
    EXPECT_EQ(pty.slaveBaud(), 57600u);

    // The same pattern goes both ways: written through the network port and read at the
    // pseudo-terminal within 3 s, then written at the pseudo-terminal and read back through the
    // port.
    const Bytes data = allByteValues();
    ASSERT_TRUE(comm.Write(data.data(), static_cast<DWORD>(data.size())));
    EXPECT_EQ(pty.readExactly(data.size(), 3000ms), data);

    ASSERT_TRUE(pty.write(data.data(), data.size()));
    EXPECT_EQ(readAll(comm, data.size()), data);

    {
        // A rate changed after opening is pushed to the open port by ApplySettings and must then
        // show at the pseudo-terminal.
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 115200;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.ApplySettings());
    EXPECT_EQ(pty.slaveBaud(), 115200u);
}

TEST_F(Ser2netPty, PortLinkOpensTheNetworkPortByName) {
    // A minimal CPortLink that ignores events and stops line events in its own destructor, while
    // its override still exists.
    struct Link : CPortLink {
        ~Link() override { StopLineEvents(); }
        DWORD OnCommEvent(DWORD) override { return 0; }
    } link;
    // Starts non-zero so the loop runs at least once, then retries like openWhenReady until Open
    // returns 0.
    SysError e = 1;
    for (int i = 0; i < 100 && e != 0; ++i) {
        // The port name is followed by spaces and a label. PortName must still return just the
        // rfc2217 address, and the rate 38400 must reach the pseudo-terminal.
        e = link.Open(name + "   lab bench", 38400, 0);
        if (e) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(e, 0u);
    EXPECT_EQ(link.PortName(), name);
    EXPECT_EQ(pty.slaveBaud(), 38400u);
    ASSERT_TRUE(
        link.Write("\x1B"
                   "ZMT",
                   4));
    EXPECT_EQ(pty.readExactly(4, 2000ms), (Bytes{0x1B, 'Z', 'M', 'T'}));
}

TEST_F(LoopServer, ModemLinesComeBackAsLineEvents) {
    CComm comm;
    {
        DCB dcb = comm.Dcb();
        // Disabling both controls in the DCB makes the open leave RTS and DTR off, which the first
        // waitStatus(0) below checks.
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(openWhenReady(comm, name)) << comm.LastError();
    ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));

    // The callback runs on another thread: it ORs event bits into seen under the mutex and sets
    // the auto-reset event, which wakes waitSeen early.
    std::mutex mutex;
    DWORD seen = 0;
    platform::Event arrived(platform::Event::Reset::Auto);
    ASSERT_TRUE(comm.SetEventCallback(
        [&](DWORD ev) {
            std::lock_guard lock(mutex);
            seen |= ev;
            arrived.set();
        },
        EV_RXCHAR | EV_CTS | EV_DSR));
    // Needs all the given bits. It checks up to 30 times, waiting up to 100 ms or until the next
    // callback in between, so it gives up after about 3 s.
    auto waitSeen = [&](DWORD bits) {
        for (int i = 0; i < 30; ++i) {
            {
                std::lock_guard lock(mutex);
                if ((seen & bits) == bits) return true;
            }
            arrived.wait(100ms);
        }
        return false;
    };
    auto clearSeen = [&] {
        std::lock_guard lock(mutex);
        seen = 0;
    };
    auto waitStatus = [&](DWORD want) {
        // Polls up to 100 times, 20 ms apart, comparing only the CTS and DSR bits with want. A
        // failed GetCommModemStatus counts as no match.
        DWORD status = ~want;
        for (int i = 0; i < 100; ++i) {
            if (comm.GetCommModemStatus(status) && (status & (MS_CTS_ON | MS_DSR_ON)) == want)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    // The loop-back wires RTS to CTS and DTR to DSR; both were switched off at open.
    ASSERT_TRUE(waitStatus(0));
    // Cleared before each line change, so waitSeen counts only the events that this change causes.
    clearSeen();
    ASSERT_TRUE(comm.EscapeCommFunction(SETRTS));
    EXPECT_TRUE(waitSeen(EV_CTS));
    EXPECT_TRUE(waitStatus(MS_CTS_ON));
    clearSeen();
    ASSERT_TRUE(comm.EscapeCommFunction(SETDTR));
    EXPECT_TRUE(waitSeen(EV_DSR));
    EXPECT_TRUE(waitStatus(MS_CTS_ON | MS_DSR_ON));

    // The loop-back returns every written byte, and their arrival must also have been reported as
    // EV_RXCHAR.
    const Bytes data = allByteValues();
    ASSERT_TRUE(comm.Write(data.data(), static_cast<DWORD>(data.size())));
    EXPECT_EQ(readAll(comm, data.size()), data);
    EXPECT_TRUE(waitSeen(EV_RXCHAR));

    clearSeen();
    // Clearing RTS drops CTS, which is again reported as EV_CTS because that event fires on a
    // change either way. DSR stays on.
    ASSERT_TRUE(comm.EscapeCommFunction(CLRRTS));
    EXPECT_TRUE(waitSeen(EV_CTS));
    EXPECT_TRUE(waitStatus(MS_DSR_ON));
    // Removes the callback before mutex, seen and arrived go out of scope, because the lambda
    // holds them by reference.
    ASSERT_TRUE(comm.SetEventCallback(nullptr, 0));
}

TEST(Rfc2217Client, RefusedOptionOrNoServerFailsTheOpen) {
    platform::TcpListener listener;
    ASSERT_EQ(listener.listen("127.0.0.1", 0), 0u);
    // Acts as a plain Telnet server: it accepts one connection within 5 s, sends DONT and WONT for
    // the Com Port option, then keeps reading for up to about 1 s, until receiveSome reports an
    // error, so the connection stays open while the client decides.
    std::thread peer([&] {
        platform::TcpSocket s;
        if (listener.accept(s, std::chrono::seconds(5)) != 0) return;
        // A plain Telnet server: it refuses the Com Port option.
        namespace t = rfc2217::telnet;
        rfc2217::Bytes refusal = rfc2217::command(t::DONT, t::OPT_COM_PORT);
        const rfc2217::Bytes wont = rfc2217::command(t::WONT, t::OPT_COM_PORT);
        refusal.insert(refusal.end(), wont.begin(), wont.end());
        std::size_t sent = 0;
        s.sendAll(refusal.data(), refusal.size(), std::chrono::seconds(1), nullptr, sent);
        std::uint8_t buf[256];
        std::size_t got = 0;
        for (int i = 0; i < 100; ++i) {
            if (s.receiveSome(buf, sizeof buf, got) != 0) break;
            std::this_thread::sleep_for(10ms);
        }
    });
    CComm comm;
    comm.SetPortName("rfc2217://127.0.0.1:" + std::to_string(listener.port()));
    // Open must fail with NotSupported because the server refused the option.
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), platform::err::NotSupported);
    peer.join();

    // Nothing listens on this port afterwards, so the connection is refused; a name without a port
    // number fails with InvalidName.
    const std::uint16_t unused = freePort();
    comm.SetPortName("rfc2217://127.0.0.1:" + std::to_string(unused));
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), platform::err::ConnectionRefused);
    comm.SetPortName("rfc2217://no-port-number");
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), platform::err::InvalidName);
}
