// veltrix-sim as a whole: lrzsz on the PC side of the pseudo-terminal against the terminal's
// lrzsz, the control interface, and sendra's own port over RFC 2217.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "platform/LocalServer.h"
#include "platform/Poller.h"
#include "platform/TcpSocket.h"
#include "sendra/serial/Comm.h"
#include "sim/SimProcess.h"

using namespace std::chrono_literals;
using simtest::SimProcess;
using simtest::TempDir;
using namespace sendra;

namespace {

// socat joins the pty to the program's standard input and output (a socket pair, so that
// lrzsz's tty flush cannot lose its last answer on the PC side either).
std::vector<std::string> overPty(const std::string& device, int rate, const std::string& program) {
    return {"socat", device + ",raw,echo=0,b" + std::to_string(rate), "EXEC:" + program};
}

std::vector<std::uint8_t> readAll(sendra::CComm& comm, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    DWORD got = 0;
    for (int i = 0; i < 30 && got < n; ++i)
        got += comm.Read(out.data() + got, static_cast<DWORD>(n - got));
    out.resize(got);
    return out;
}

}  // namespace

TEST(SimProcess, PcSendsAFileIntoTheTerminalOverThePty) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "pc");
    const auto data = simtest::testPattern(3001, 1);
    simtest::writeFile(dir / "pc/data.bin", data);
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--rate", "115200", "--link", dir / "ttyV", "--event-log",
                           dir / "events.log", "--no-stdin"},
                          dir.path().string()));
    // The symlink stands for the device; the PC uses it like a port name.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "ttyV").string(), sim.ptyPath());

    const auto status =
        simtest::runProgram(overPty(dir / "ttyV", 115200, "sb -q data.bin"), dir / "pc", 20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    ASSERT_TRUE(
        simtest::waitForText(dir / "events.log", "terminal: stored data.bin (3001 bytes)", 3s));
    EXPECT_EQ(simtest::readFile(dir / "inbox/data.bin"), data);
    EXPECT_TRUE(simtest::waitForText(dir / "events.log", "pc: rate 115200 (pty)", 0s));
    sim.process().terminate();
    EXPECT_EQ(sim.process().waitFor(5s), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "ttyV"));  // removed on the way out
}

TEST(SimProcess, PcSendsAnXmodemFileAtThePowerOnRate) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "pc");
    const auto data = simtest::testPattern(777, 3);
    simtest::writeFile(dir / "pc/one.bin", data);
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--protocol", "xmodem", "--event-log", dir / "events.log"},
                          dir.path().string()));
    const auto status =
        simtest::runProgram(overPty(sim.ptyPath(), 9600, "sx -q one.bin"), dir / "pc", 20s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(simtest::waitForText(dir / "events.log",
                                     "terminal: stored xmodem-001.bin (896 bytes)", 3s));
    // X-Modem knows no length: the file keeps the padding of its last block.
    auto stored = simtest::readFile(dir / "inbox/xmodem-001.bin");
    ASSERT_EQ(stored.size(), 896u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
    EXPECT_TRUE(std::all_of(stored.begin() + 777, stored.end(), [](auto b) { return b == 0x1A; }));
    EXPECT_EQ(sim.quit(), 0);
}

TEST(SimProcess, TerminalSendsItsOutboxToThePc) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "pc");
    std::filesystem::create_directories(dir.path() / "outbox");
    const auto data = simtest::testPattern(2500, 2);
    simtest::writeFile(dir / "outbox/report.dat", data);
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--mode", "send", "--cradle", "slim", "--rate", "57600", "--event-log",
                           dir / "events.log"},
                          dir.path().string()));
    const auto status =
        simtest::runProgram(overPty(sim.ptyPath(), 57600, "rb -q"), dir / "pc", 20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(simtest::readFile(dir / "pc/report.dat"), data);
    EXPECT_TRUE(
        simtest::waitForText(dir / "events.log", "terminal: sent report.dat (2500 bytes)", 3s));
    EXPECT_EQ(sim.quit(), 0);
}

TEST(SimProcess, ControlLinesChangeTheCradleAndTheLine) {
    TempDir dir;
    SimProcess sim;
    const std::string socket = dir / "control";
    ASSERT_TRUE(sim.start({"--mode", "off", "--control", socket}, dir.path().string()));
    EXPECT_EQ(sim.command("undock"), "ok");
    EXPECT_EQ(sim.command("cable broken"), "ok");
    EXPECT_EQ(sim.command("ber 0.01"), "ok");
    const std::string status = sim.command("status");
    for (const char* part :
         {"docked=no", "cable=broken", "cts=off", "dsr=off", "mode=off", "ber=0.01"})
        EXPECT_NE(status.find(part), std::string::npos) << part << " in " << status;
    EXPECT_EQ(sim.command("mode sideways").rfind("error: ", 0), 0u);

    // The control socket takes the same lines.
    platform::StreamFd s;
    ASSERT_EQ(platform::connectLocal(socket, s, 2s), 0u);
    const std::string line = "dock\n";
    s.writeSome(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    platform::Poller p;
    const auto slot = p.add(s.fd(), true);
    p.wait(2s);
    ASSERT_TRUE(p.readable(slot));
    std::uint8_t buf[16];
    const auto r = s.readSome(buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.count), "ok\n");
    EXPECT_NE(sim.command("status").find("docked=yes"), std::string::npos);
    EXPECT_EQ(sim.quit(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(SimProcess, SendraPortOverRfc2217SeesTheCradle) {
    TempDir dir;
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-pty", "--rfc2217", "0", "--mode", "echo", "--cradle", "legacy",
                           "--rate", "9600", "--event-log", dir / "events.log"},
                          dir.path().string()));
    sendra::CComm comm;
    comm.SetPortName("rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port()));
    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 9600;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.Open()) << comm.LastError();
    ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
    std::atomic<DWORD> seen{0};
    ASSERT_TRUE(comm.SetEventCallback([&](DWORD ev) { seen |= ev; }, EV_CTS | EV_DSR));
    auto status = [&] {
        DWORD s = 0;
        comm.GetCommModemStatus(s);
        return s & (MS_CTS_ON | MS_DSR_ON);
    };
    EXPECT_EQ(status(), MS_CTS_ON | MS_DSR_ON);

    // The terminal echoes every byte value, 0xFF included.
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
    ASSERT_TRUE(comm.Write(all.data(), static_cast<DWORD>(all.size())));
    EXPECT_EQ(readAll(comm, all.size()), all);

    // The cradle's own dialogue with its guard times.
    std::this_thread::sleep_for(110ms);
    for (char c : std::string("\x1bZMT")) {
        comm.WriteByte(static_cast<std::uint8_t>(c));
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(110ms);
    comm.WriteByte('V');
    const auto reply = readAll(comm, 5);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "V2.10");

    EXPECT_EQ(sim.command("undock"), "ok");
    for (int i = 0; i < 100 && !(seen & EV_DSR); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(seen & EV_DSR);
    EXPECT_EQ(status(), MS_CTS_ON);

    ASSERT_TRUE(comm.EscapeCommFunction(CLRDTR));
    EXPECT_NE(sim.command("status").find("dtr=off"), std::string::npos);
    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 19200;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.ApplySettings());
    EXPECT_NE(sim.command("status").find("pc-rate=19200"), std::string::npos);
    ASSERT_TRUE(comm.SetEventCallback(nullptr, 0));
    comm.Close();
    EXPECT_EQ(sim.quit(), 0);
}

TEST(SimProcess, PortClosedAndOpenedAgainAtOnceIsServedOverRfc2217) {
    // A program that closes its port and opens it again at once (a window replaced by
    // another): the old connection's end and the new one's arrival can reach the simulator
    // together, and the new client must not be taken for a second one. The simulator is
    // held still meanwhile, so that both are waiting when it looks.
    TempDir dir;
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--no-pty", "--rfc2217", "0", "--mode", "echo", "--rate", "9600",
                           "--event-log", dir / "events.log"},
                          dir.path().string()));
    const std::string port = std::to_string(sim.rfc2217Port());
    // The simulator opens each session with its own negotiation; a client turned away
    // reads only the end of the connection.
    auto opens = [](platform::TcpSocket& s) {
        std::uint8_t buf[64];
        for (int i = 0; i < 100; ++i) {
            std::size_t got = 0;
            if (s.receiveSome(buf, sizeof buf, got) != platform::err::Success) return false;
            if (got > 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    platform::TcpSocket first;
    ASSERT_EQ(first.connect("127.0.0.1", port, 5s), platform::err::Success);
    ASSERT_TRUE(opens(first));

    const int pid = sim.process().pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Stopped for certain: the state letter of /proc/PID/stat is T.
    const auto stopped = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto paren = all.rfind(')');
        return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] == 'T';
    };
    for (int i = 0; i < 200 && !stopped(); ++i) std::this_thread::sleep_for(5ms);
    first.close();
    platform::TcpSocket second;
    const auto connected = second.connect("127.0.0.1", port, 5s);
    std::this_thread::sleep_for(50ms);  // the end of the first connection arrives too
    ::kill(pid, SIGCONT);
    ASSERT_EQ(connected, platform::err::Success);
    EXPECT_TRUE(opens(second));
}
