// veltrix-sim as a whole: lrzsz on the PC side of the pseudo-terminal against the terminal's
// lrzsz, the control interface, and an RFC 2217 client built from our own codec.

#include <gtest/gtest.h>

#include "platform/Poller.h"
#include "platform/SocketServer.h"
#include "sendra/serial/Rfc2217Codec.h"
#include "sim/SimProcess.h"

using namespace std::chrono_literals;
using simtest::SimProcess;
using simtest::TempDir;

namespace {

// socat joins the pty to the program's standard input and output (a socket pair, so that
// lrzsz's tty flush cannot lose its last answer on the PC side either).
std::vector<std::string> overPty(const std::string& device, int rate, const std::string& program) {
    return {"socat", device + ",raw,echo=0,b" + std::to_string(rate), "EXEC:" + program};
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

TEST(SimProcess, RfcClientOfOurOwnCodecGetsEscapedDataAndModemNotifications) {
    namespace r = sendra::rfc2217;
    namespace t = sendra::rfc2217::telnet;
    TempDir dir;
    SimProcess sim;
    ASSERT_TRUE(sim.start(
        {"--no-pty", "--rfc2217", "0", "--mode", "echo", "--cradle", "slim", "--rate", "38400"},
        dir.path().string()));
    platform::StreamFd s;
    ASSERT_EQ(platform::connectLoopback(sim.rfc2217Port(), s, 2s), 0u);
    r::Bytes out;
    for (const r::Bytes& b :
         {r::command(t::WILL, t::OPT_COM_PORT), r::command(t::DO, t::OPT_BINARY),
          r::command(t::WILL, t::OPT_BINARY), r::setBaudrate(38400)})
        out.insert(out.end(), b.begin(), b.end());
    const std::vector<std::uint8_t> payload{0xFF, 0xFF, 'x', 0xFF, 0x0D, 0x00, 0xF0};
    r::appendData(out, payload);
    s.writeSome(out.data(), out.size());

    r::Parser parser;
    std::vector<r::Item> items;
    std::vector<std::uint8_t> echoed;
    bool undocked = false, sawDsrDrop = false;
    platform::Stopwatch sw;
    while (sw.elapsed() < 3s && !(echoed.size() >= payload.size() && sawDsrDrop)) {
        platform::Poller p;
        const auto slot = p.add(s.fd(), true);
        p.wait(100ms);
        std::uint8_t buf[256];
        if (p.readable(slot)) {
            const auto res = s.readSome(buf, sizeof buf);
            ASSERT_TRUE(res.ok());
            items.clear();
            parser.feed(std::span(buf, res.count), items);
        }
        for (const r::Item& i : items) {
            if (i.kind == r::Item::Kind::Data)
                echoed.insert(echoed.end(), i.bytes.begin(), i.bytes.end());
            if (i.isComPort() && i.comPortCommand() == r::NOTIFY_MODEMSTATE + r::SERVER_OFFSET &&
                undocked)
                sawDsrDrop = (i.comPortValue()[0] & (r::modem::DSR | r::modem::DELTA_DSR)) ==
                             r::modem::DELTA_DSR;
        }
        items.clear();
        if (echoed.size() >= payload.size() && !undocked) {
            EXPECT_EQ(sim.command("undock"), "ok");
            undocked = true;
        }
    }
    EXPECT_EQ(echoed, payload);
    EXPECT_TRUE(sawDsrDrop);
    EXPECT_EQ(sim.quit(), 0);
}
