// The engine against independent peers: Debian's lrzsz (sb/rb, sx/rx) as the terminal, and a
// second engine in a helper process for Y-Modem-G in both roles. The peers run with their
// standard input and output on a socket pair joined to the engine's port (the in-memory line
// on the system clock, or a real pseudo-terminal), never on a pty of their own: rb and rx flush
// their tty right after their last ACK.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "EngineBench.h"
#include "LineBridge.h"
#include "platform/ChildProcess.h"
#include "platform/FdWait.h"
#include "platform/Poller.h"
#include "platform/Pty.h"
#include "platform/StreamFd.h"

using namespace std::chrono_literals;
using namespace sendra;
using namespace enginetest;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMegabyte = 1024 * 1024 + 77;
const std::vector<std::size_t> kAllSizes = {0, 1, 127, 128, 129, 1023, 1024, 1025};

std::string content(std::size_t length, std::size_t seed) {
    std::string s(length, '\0');
    std::uint32_t x = static_cast<std::uint32_t>(seed * 2654435761u + 1);
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

std::string nameFor(std::size_t length) {
    return "f" + std::to_string(length) + ".bin";
}

std::int64_t mtimeOf(const fs::path& p) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(p)).time_since_epoch())
        .count();
}

// Files of the given sizes in dir, each with its own modification time in the past.
std::vector<std::string> makeFiles(const fs::path& dir, const std::vector<std::size_t>& sizes) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = nameFor(sizes[i]);
        testsupport::writeFile(dir / name, content(sizes[i], i));
        const auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{
            std::chrono::seconds{1300000000 + 3600 * static_cast<long>(i)}});
        fs::last_write_time(dir / name, when);
        names.push_back(name);
    }
    return names;
}

void expectSameFiles(const fs::path& from, const fs::path& to,
                     const std::vector<std::string>& names, bool times) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(to / name));
        EXPECT_TRUE(testsupport::readFile(from / name) == testsupport::readFile(to / name));
        if (times) {
            EXPECT_EQ(mtimeOf(to / name), mtimeOf(from / name));
        }
    }
}

// VELTRIX_ENGINE_LOG_LEVEL=6 shows every byte of a failing case.
int logLevel() {
    const char* level = std::getenv("VELTRIX_ENGINE_LOG_LEVEL");
    return level ? std::atoi(level) : 4;
}

std::string binDir() {
    const char* dir = std::getenv("VELTRIX_BIN_DIR");
    return dir ? dir : "";
}

// Copies between two streams (a pty master and a peer's socket, or two pty masters), for a
// peer that must not sit on the pty itself. A full pty holds the writer back, as a line does.
class StreamPump {
public:
    StreamPump(int a, int b) : m_a(a), m_b(b) {
        m_thread = std::thread([this] { run(); });
    }
    ~StreamPump() {
        m_quit.set();
        m_thread.join();
    }

private:
    void run() {
        platform::Poller poller;
        for (;;) {
            poller.clear();
            const std::size_t a = poller.add(m_a, true);
            const std::size_t b = poller.add(m_b, true);
            const std::size_t quit = poller.add(m_quit.fd(), true);
            poller.wait(std::chrono::milliseconds(200));
            if (poller.readable(quit)) return;
            if (poller.readable(a)) copy(m_a, m_b);
            if (poller.readable(b)) copy(m_b, m_a);
        }
    }
    void copy(int from, int to) {
        std::uint8_t buffer[4096];
        const auto r = platform::readSome(from, buffer, sizeof buffer);
        if (!r.ok()) {
            // A stream that ended (the peer exited) stays quiet from now on.
            if (r.status != platform::IoResult::Status::WouldBlock)
                m_quit.wait(std::chrono::milliseconds(50));
            return;
        }
        for (std::size_t at = 0; at < r.count && !m_quit.isSet();) {
            const auto w = platform::writeSome(to, buffer + at, r.count - at);
            if (w.ok())
                at += w.count;
            else if (w.status == platform::IoResult::Status::WouldBlock)
                platform::waitFd(to, POLLOUT, {&m_quit}, std::chrono::milliseconds(100));
            else
                return;
        }
    }

    int m_a;
    int m_b;
    platform::Event m_quit;
    std::thread m_thread;
};

// The engine (its port on the in-memory line, or on a pty) and a peer joined to it.
struct PeerBench {
    explicit PeerBench(bool overPty = false) : pty(overPty) {
        if (!pty) {
            opened = b.open();
            return;
        }
        if (ptyPair.open() != 0) return;
        b.engine.SetDeviceProvider(nullptr);  // the real serial device code on the pty slave
        opened = b.engine.SetupPort(ptyPair.slavePath(), 115200, kCradleSlim) == result::OK;
    }
    ~PeerBench() {
        if (testing::Test::HasFailure()) {
            const auto lines = b.log.rawLines();
            const std::size_t from = lines.size() > 200 ? lines.size() - 200 : 0;
            for (std::size_t i = from; i < lines.size(); ++i)
                std::fprintf(stderr, "log: %s\n", lines[i].c_str());
        }
        disconnect();
        child.stop(std::chrono::milliseconds(500));
    }

    // Starts a peer program in peerDir with its standard input and output joined to the port.
    // cancelWhenDone: its exit reaches the engine as two CANs (in-memory line only).
    bool start(std::vector<std::string> argv, bool cancelWhenDone = false,
               platform::Duration latency = {}) {
        if (!startDetached(std::move(argv))) return false;
        connect(child.stdio().fd(), cancelWhenDone, latency);
        return true;
    }
    // Starts a peer program that opens a port of its own.
    bool startDetached(std::vector<std::string> argv) {
        platform::ChildOptions options;
        options.argv = std::move(argv);
        options.workingDirectory = peerDir.path().string();
        options.stderrMode = platform::ChildOptions::Stderr::Discard;
        return child.start(options) == 0;
    }
    void connect(int fd, bool cancelWhenDone = false, platform::Duration latency = {}) {
        if (pty)
            pump = std::make_unique<StreamPump>(ptyPair.masterFd(), fd);
        else
            bridge = std::make_unique<LineBridge>(b.line, fd, fd, cancelWhenDone, latency);
    }
    void disconnect() {
        bridge.reset();
        pump.reset();
    }
    // Waits for the peer's end; its exit status.
    int finish() {
        const auto status = child.waitFor(20s);
        return status.value_or(-1000);
    }

    EngineBench b{&platform::systemClock(), logLevel()};
    bool pty;
    platform::Pty ptyPair;
    bool opened = false;
    testsupport::TempDir peerDir;
    platform::ChildProcess child;
    std::unique_ptr<LineBridge> bridge;
    std::unique_ptr<StreamPump> pump;
};

struct PeerCase {
    const char* name;
    std::vector<std::string> peer;  // the peer's command; the file names are appended to sb
    int kind;
    std::vector<std::size_t> sizes;
    bool overPty = false;
    platform::Duration latency{};  // one way, in-memory line only
};

std::ostream& operator<<(std::ostream& os, const PeerCase& c) {
    return os << c.name;
}

std::string caseName(const testing::TestParamInfo<PeerCase>& info) {
    return info.param.name;
}

}  // namespace

// The engine sends a batch; rb receives it.
class SendToRb : public testing::TestWithParam<PeerCase> {};

TEST_P(SendToRb, FilesArriveWholeAndDated) {
    const PeerCase& c = GetParam();
    PeerBench p(c.overPty);
    ASSERT_TRUE(p.opened);
    p.b.engine.SetProtocol(c.kind);
    const auto names = makeFiles(p.b.dir.path(), c.sizes);
    for (const auto& n : names) p.b.queue.Add(n);
    ASSERT_TRUE(p.start(c.peer, false, c.latency));

    EXPECT_EQ(p.b.engine.XmitFiles(), result::OK);
    EXPECT_EQ(p.finish(), 0);

    expectSameFiles(p.b.dir.path(), p.peerDir.path(), names, true);
    EXPECT_EQ(p.b.log.count("Sent: "), static_cast<int>(names.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lrzsz, SendToRb,
    // rb takes about two seconds a file (it ACKs EOT after a second and invites the next
    // header a second later), so these batches stay short; sb below covers every size.
    // The first runs over a line with 2 ms of latency each way, where rb's check that an
    // EOT is followed by a second of quiet meets our repeated EOT unless that waits longer.
    testing::Values(PeerCase{"YModem", {"rb"}, PK_YMODEM, {0, 129, 1025}, false, 2ms},
                    PeerCase{"SmallBlocks", {"rb"}, PK_YMODEM_SMALL, {128, 1024}},
                    PeerCase{"MegabyteOverAPty", {"rb"}, PK_YMODEM, {kMegabyte}, true}),
    caseName);

// sb sends a batch; the engine receives it.
class ReceiveFromSb : public testing::TestWithParam<PeerCase> {};

TEST_P(ReceiveFromSb, FilesArriveWholeAndDated) {
    const PeerCase& c = GetParam();
    PeerBench p(c.overPty);
    ASSERT_TRUE(p.opened);
    p.b.engine.SetProtocol(c.kind);
    auto argv = c.peer;
    const auto names = makeFiles(p.peerDir.path(), c.sizes);
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_TRUE(p.start(argv));

    EXPECT_EQ(p.b.engine.ReceiveFiles(false), result::OK);
    EXPECT_EQ(p.finish(), 0);

    expectSameFiles(p.peerDir.path(), p.b.dir.path(), names, true);
    EXPECT_EQ(p.b.received.Paths(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Lrzsz, ReceiveFromSb,
    testing::Values(PeerCase{"SmallBlocks", {"sb"}, PK_YMODEM, kAllSizes},
                    PeerCase{"OneKBlocks", {"sb", "-k"}, PK_YMODEM, kAllSizes},
                    // sb streams once it is invited with G; only a line that holds the
                    // writer back (the pty here) carries a stream without loss.
                    PeerCase{
                        "StreamingMegabyteOverAPty", {"sb", "-k"}, PK_YMODEM_G, {kMegabyte}, true}),
    caseName);

// X-Modem both ways with one engine: the transmit to rx decides CRC or checksum, and the
// receive from sx that follows keeps it.
class XModemWithRxAndSx : public testing::TestWithParam<PeerCase> {};

TEST_P(XModemWithRxAndSx, OneFileEachWay) {
    const PeerCase& c = GetParam();
    PeerBench p;
    ASSERT_TRUE(p.opened);
    p.b.engine.SetProtocol(PK_XMODEM);
    const std::string data = content(c.sizes[0], 7);
    testsupport::writeFile(p.b.dir / "out.bin", data);
    p.b.queue.Add("out.bin");
    auto rx = c.peer;
    rx.push_back("out.bin");
    // rx receives one file and ends; its end answers the engine's wait for another invitation.
    ASSERT_TRUE(p.start(rx, true));
    EXPECT_EQ(p.b.engine.XmitFiles(), result::OK);
    EXPECT_EQ(p.finish(), 0);
    p.disconnect();
    const std::string arrived = testsupport::readFile(p.peerDir / "out.bin");
    EXPECT_TRUE(arrived.substr(0, data.size()) == data);  // X-Modem keeps the padding
    const bool crc = (p.b.engine.ProtocolFlagWord() & PF_CRC) != 0;
    EXPECT_EQ(crc, c.kind == 1);

    testsupport::writeFile(p.peerDir / "in.bin", data);
    p.b.engine.SetSaveNameCallback(
        [](const std::string&, const fs::path&) { return std::optional<fs::path>("in.bin"); });
    ASSERT_TRUE(p.start({"sx", "in.bin"}));
    EXPECT_EQ(p.b.engine.ReceiveFiles(false), result::OK);
    EXPECT_EQ(p.finish(), 0);
    const std::string received = p.b.contentOf("in.bin");
    EXPECT_TRUE(received.substr(0, data.size()) == data);
    EXPECT_EQ(received.size() % 128, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, XModemWithRxAndSx,
                         testing::Values(PeerCase{"Checksum", {"rx"}, 0, {1025}},
                                         PeerCase{"Crc", {"rx", "-c"}, 1, {129}}),
                         caseName);

// rb never invites with G: our sender streams against our own receiver in kind 2, each engine
// on a pty of its own, the two masters joined.
TEST(EngineToEngine, SenderStreamsWhenTheReceiverInvitesWithG) {
    // Declared first, so that it closes after the bench's pump, which copies from it, stops.
    platform::Pty peerPort;
    PeerBench p(true);
    ASSERT_TRUE(p.opened);
    ASSERT_EQ(peerPort.open(), 0u);
    const auto names = makeFiles(p.b.dir.path(), {1025, kMegabyte});
    for (const auto& n : names) p.b.queue.Add(n);
    ASSERT_TRUE(p.startDetached({binDir() + "/xfer_peer", "receive", std::to_string(PK_YMODEM_G),
                                 p.peerDir.path().string(), peerPort.slavePath()}));
    p.connect(peerPort.masterFd());

    EXPECT_EQ(p.b.engine.XmitFiles(), result::OK);  // kind 0 configured
    EXPECT_EQ(p.finish(), 0);

    expectSameFiles(p.b.dir.path(), p.peerDir.path(), names, true);
    EXPECT_TRUE(p.b.engine.ProtocolFlagWord() & PF_G);
}

// The measurement behind the EOT wait: a hundred small files to "rb -y" over a line with 2 ms
// of latency each way, about four minutes. Run with --gtest_also_run_disabled_tests;
// VELTRIX_RB_FILES sets another count.
TEST(LrzszMeasure, DISABLED_HundredSmallFilesToRbOverLatency) {
    const char* count = std::getenv("VELTRIX_RB_FILES");
    const std::size_t files = count ? static_cast<std::size_t>(std::atoi(count)) : 100;
    PeerBench p;
    ASSERT_TRUE(p.opened);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < files; ++i) sizes.push_back(1000 + i);
    const auto names = makeFiles(p.b.dir.path(), sizes);
    for (const auto& n : names) p.b.queue.Add(n);
    ASSERT_TRUE(p.start({"rb", "-y"}, false, 2ms));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(p.b.engine.XmitFiles(), result::OK);
    EXPECT_EQ(p.finish(), 0);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);

    expectSameFiles(p.b.dir.path(), p.peerDir.path(), names, true);
    EXPECT_EQ(p.b.log.count("Sent: "), static_cast<int>(names.size()));
    std::fprintf(stderr, "%zu files in %.1f s, %d EOTs\n", files, took.count(),
                 p.b.log.count("SendEOT"));
}
