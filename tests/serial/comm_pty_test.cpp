// The serial port object on real pseudo-terminals: the tty backend as users meet it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/Pty.h"
#include "platform/UucpLock.h"
#include "sendra/serial/Comm.h"
#include "sendra/serial/PortName.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using namespace sendra;

namespace {

int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

class CommPty : public ::testing::Test {
protected:
    // Lock files go to a directory of the test's own, never to the system's.
    void SetUp() override {
        ::setenv("VELTRIX_LOCK_DIR", locks.path().c_str(), 1);
        ASSERT_EQ(pty.open(), 0u);
    }
    void TearDown() override { ::unsetenv("VELTRIX_LOCK_DIR"); }

    std::string lockFile() const {
        return (locks / platform::uucpLockName(pty.slavePath())).string();
    }

    testsupport::TempDir locks;

    // A port opened with the port link's time-outs.
    void openLinked(CComm& comm, const std::string& name) {
        comm.SetPortName(name);
        ASSERT_TRUE(comm.Open()) << comm.LastError();
        ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 100));
        ASSERT_TRUE(comm.SetWriteTimeouts(2, 500));
    }

    platform::Pty pty;
};

}  // namespace

TEST_F(CommPty, CarriesDataBothWaysUnchanged) {
    CComm comm;
    openLinked(comm, pty.slavePath() + "   pseudo terminal");
    EXPECT_EQ(comm.GetPortName(), pty.slavePath());

    std::vector<std::uint8_t> block(1029);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(comm.Write(block.data(), static_cast<DWORD>(block.size())));
    EXPECT_EQ(pty.readExactly(block.size(), 2000ms), block);

    ASSERT_TRUE(pty.write("\x06\xFF\x0D\x11\x13"));
    std::uint8_t in[16] = {};
    DWORD got = 0;
    for (int i = 0; i < 10 && got < 5; ++i) got += comm.Read(in + got, 5 - got);
    ASSERT_EQ(got, 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(in, in + 5),
              (std::vector<std::uint8_t>{0x06, 0xFF, 0x0D, 0x11, 0x13}));

    int b = -1;
    ASSERT_TRUE(pty.write("\xC8"));
    EXPECT_EQ(comm.ReadByte(b), 1);
    EXPECT_EQ(b, 0xC8);
}

TEST_F(CommPty, ReadEndsAfterItsTotalTimeoutWhenNothingComes) {
    CComm comm;
    openLinked(comm, pty.slavePath());
    std::uint8_t buf[19];
    platform::Stopwatch watch;
    EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_GE(watch.elapsedMs(), 99.0);
    EXPECT_LT(watch.elapsedMs(), 2000.0);

    // Bytes that come return after the total time-out too, with what came.
    std::thread peer([&] {
        std::this_thread::sleep_for(20ms);
        pty.write("V2");
    });
    watch.restart();
    EXPECT_EQ(comm.Read(buf, sizeof buf), 2u);
    EXPECT_GE(watch.elapsedMs(), 99.0);
    peer.join();
}

TEST_F(CommPty, LongReadTakesATrickleWholeAndAFastSourceAsItComes) {
    CComm comm;
    auto setRate = [&](DWORD baud) {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = baud;
        comm.SetDcb(dcb);
    };
    setRate(115200);
    openLinked(comm, pty.slavePath());
    ASSERT_TRUE(comm.SetReadTimeouts(100, 0, 1000));
    std::vector<std::uint8_t> block(1029);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13);

    // At about the line's rate, in small pieces: the read waits for the rest in one piece
    // and still hands over every byte in order.
    std::thread trickle([&] {
        for (std::size_t at = 0; at < block.size(); at += 16) {
            pty.write(block.data() + at, std::min<std::size_t>(16, block.size() - at), 1000ms);
            std::this_thread::sleep_for(1400us);
        }
    });
    std::vector<std::uint8_t> got(block.size());
    DWORD n = 0;
    for (int i = 0; i < 5 && n < got.size(); ++i)
        n += comm.Read(got.data() + n, static_cast<DWORD>(got.size() - n));
    trickle.join();
    EXPECT_EQ(got, block);

    // A source far faster than the nominal rate (9600: 1.07 s for the block) is not held to
    // it: the read ends once the second burst is there.
    setRate(9600);
    ASSERT_TRUE(comm.ApplySettings());
    ASSERT_TRUE(comm.SetReadTimeouts(0, 0, 2000));
    std::thread bursts([&] {
        pty.write(block.data(), 600, 1000ms);
        std::this_thread::sleep_for(5ms);
        pty.write(block.data() + 600, block.size() - 600, 1000ms);
    });
    platform::Stopwatch watch;
    std::fill(got.begin(), got.end(), 0);
    EXPECT_EQ(comm.Read(got.data(), static_cast<DWORD>(got.size())), got.size());
    EXPECT_LT(watch.elapsedMs(), 300.0);
    bursts.join();
    EXPECT_EQ(got, block);
}

TEST_F(CommPty, ConstructionDefaultsReadWhatIsBufferedWithoutWaiting) {
    CComm comm;
    comm.SetPortName(pty.slavePath());
    ASSERT_TRUE(comm.Open());
    std::uint8_t buf[8];
    platform::Stopwatch watch;
    EXPECT_EQ(comm.Read(buf, sizeof buf), 0u);
    EXPECT_LT(watch.elapsedMs(), 1000.0);  // never blocks (the exact zero: memory line test)

    ASSERT_TRUE(pty.write("abc"));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(comm.Read(buf, sizeof buf), 3u);
}

TEST_F(CommPty, CloseEndsABlockedReadOfAnotherThread) {
    CComm comm;
    comm.SetPortName(pty.slavePath());
    ASSERT_TRUE(comm.Open());
    ASSERT_TRUE(comm.SetReadTimeouts(0, 0, 0));  // no time-out: waits for ever
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[4];
        result = static_cast<int>(comm.Read(buf, sizeof buf));
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(result.load(), -1);
    EXPECT_TRUE(comm.Close());
    reader.join();
    EXPECT_EQ(result.load(), 0);

    // A closed port fails at once; closing again does nothing.
    std::uint8_t buf[4];
    EXPECT_EQ(comm.Read(buf, 4), 0u);
    EXPECT_FALSE(comm.WriteByte('x'));
    EXPECT_TRUE(comm.Close());
}

TEST_F(CommPty, SecondOpenerFailsWithAccessDeniedAndLeavesNothingOpen) {
    CComm first;
    first.SetPortName(pty.slavePath());
    ASSERT_TRUE(first.Open());

    CComm second;
    second.SetPortName(pty.slavePath());
    const int before = openDescriptors();
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.LastError(), platform::err::AccessDenied);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Handle(), nullptr);
    EXPECT_EQ(openDescriptors(), before);

    first.Close();
    EXPECT_TRUE(second.Open());
}

// The lock file other terminal programs take: a living owner holds the port (5, and its file
// stays as it is), and so does a lock without an id that is still being written; a stale one,
// or a broken one left behind, is replaced by ours, which holds our process id in the
// ten-character form and goes at close.
TEST_F(CommPty, HonoursAndTakesTheLockFileOfTerminalPrograms) {
    char own[16];
    std::snprintf(own, sizeof own, "%10ld\n", static_cast<long>(::getpid()));
    char parent[16];
    std::snprintf(parent, sizeof parent, "%10ld\n", static_cast<long>(::getppid()));
    const std::int32_t binaryParent = static_cast<std::int32_t>(::getppid());
    struct Case {
        const char* what;
        std::optional<std::string> before;  // the lock file's contents, or none
        bool opens;
        std::chrono::seconds age{0};  // of the lock file
    };
    const std::vector<Case> cases = {
        {"no lock", std::nullopt, true},
        {"living owner", std::string(parent), false},
        {"living owner, binary form", std::string(reinterpret_cast<const char*>(&binaryParent), 4),
         false},
        {"another port object of this process", std::string(own), false},
        {"stale", std::string("2147483600\n"), true},
        {"broken, left behind", std::string("no pid here\n"), true, 60s},
        {"empty, being written", std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(lockFile());
        if (c.before) {
            testsupport::writeFile(lockFile(), *c.before);
            std::filesystem::last_write_time(
                lockFile(), std::filesystem::file_time_type::clock::now() - c.age);
        }
        CComm comm;
        comm.SetPortName(pty.slavePath());
        EXPECT_EQ(comm.Open(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(comm.LastError(), platform::err::AccessDenied);
            EXPECT_EQ(testsupport::readFile(lockFile()), *c.before);
            continue;
        }
        EXPECT_EQ(testsupport::readFile(lockFile()), own);
        comm.Close();
        EXPECT_FALSE(std::filesystem::exists(lockFile()));
    }
    EXPECT_EQ(platform::uucpLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(platform::uucpLockName("/dev/pts/3"), "LCK..pts_3");
}

// A port reached through a symbolic link (a stable name made by udev or socat) is locked
// under the name of the device behind it: links of the same name to different devices do
// not lock each other out, and a terminal program that opened the device itself is seen.
TEST_F(CommPty, LocksTheDeviceBehindALinkNotTheLinksName) {
    platform::Pty other;
    ASSERT_EQ(other.open(), 0u);
    testsupport::TempDir links;
    std::filesystem::create_directories(links / "a");
    std::filesystem::create_directories(links / "b");
    const std::string linkA = (links / "a/port").string();
    const std::string linkB = (links / "b/port").string();
    std::filesystem::create_symlink(pty.slavePath(), linkA);
    std::filesystem::create_symlink(other.slavePath(), linkB);

    CComm first;
    first.SetPortName(linkA);
    ASSERT_TRUE(first.Open()) << first.LastError();
    char own[16];
    std::snprintf(own, sizeof own, "%10ld\n", static_cast<long>(::getpid()));
    EXPECT_EQ(testsupport::readFile(lockFile()), own);
    CComm second;
    second.SetPortName(linkB);
    EXPECT_TRUE(second.Open()) << second.LastError();
    second.Close();
    first.Close();
    EXPECT_FALSE(std::filesystem::exists(lockFile()));

    char parent[16];
    std::snprintf(parent, sizeof parent, "%10ld\n", static_cast<long>(::getppid()));
    testsupport::writeFile(lockFile(), parent);
    CComm third;
    third.SetPortName(linkA);
    EXPECT_FALSE(third.Open());
    EXPECT_EQ(third.LastError(), platform::err::AccessDenied);
    EXPECT_EQ(testsupport::readFile(lockFile()), parent);
}

TEST_F(CommPty, MissingPortFailsWithFileNotFound) {
    CComm comm;
    comm.SetPortName(pty.slavePath() + "-missing");
    EXPECT_FALSE(comm.Open());
    EXPECT_EQ(comm.LastError(), platform::err::FileNotFound);
}

TEST_F(CommPty, AppliesTheRateAndRestoresTheLineAtClose) {
    const std::uint32_t original = pty.slaveBaud();
    CComm comm;
    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 250000;
        comm.SetDcb(dcb);
    }
    openLinked(comm, pty.slavePath());
    EXPECT_EQ(pty.slaveBaud(), 250000u);
    {
        DCB dcb = comm.Dcb();
        dcb.BaudRate = 57600;
        comm.SetDcb(dcb);
    }
    ASSERT_TRUE(comm.ApplySettings());
    EXPECT_EQ(pty.slaveBaud(), 57600u);
    comm.Close();
    EXPECT_EQ(pty.slaveBaud(), original);
}

TEST_F(CommPty, HandleIfOpenComparesTheExactName) {
    CComm comm;
    EXPECT_EQ(comm.HandleIfOpen("COM1"), nullptr);  // closed
    openLinked(comm, pty.slavePath());
    EXPECT_NE(comm.HandleIfOpen(pty.slavePath() + "\tdescription"), nullptr);
    std::string other = pty.slavePath();
    other[1] = 'D';  // "/Dev/pts/N"
    EXPECT_EQ(comm.HandleIfOpen(other), nullptr);
}

TEST_F(CommPty, LineEventThreadReportsReceivedBytes) {
    CComm comm;
    openLinked(comm, pty.slavePath());
    std::atomic<DWORD> seen{0};
    platform::Event got;
    ASSERT_TRUE(comm.SetEventCallback(
        [&](DWORD ev) {
            seen |= ev;
            got.set();
        },
        EV_RXCHAR | EV_CTS | EV_DSR));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(pty.write("x"));
    EXPECT_TRUE(got.wait(2000ms));
    EXPECT_TRUE(seen.load() & EV_RXCHAR);
    ASSERT_TRUE(comm.SetEventCallback(nullptr, 0));
    EXPECT_EQ(comm.EventThreadResult(), 0u);
}

TEST(PortName, MapsNamesToDevicePaths) {
    struct Case {
        const char* name;
        const char* path;
    };
    for (const Case& c :
         {Case{"COM1", "/dev/ttyS0"}, Case{"com3", "/dev/ttyS2"},
          Case{"COM12   USB Serial Port", "/dev/ttyS11"}, Case{"ttyUSB0\tFTDI", "/dev/ttyUSB0"},
          Case{"/dev/pts/7", "/dev/pts/7"}, Case{"COM0", "/dev/COM0"},
          Case{"rfc2217://host:2217", "rfc2217://host:2217"}})
        EXPECT_EQ(DevicePath(c.name), c.path) << c.name;

    const auto a = ParseNetworkPort("rfc2217://[::1]:7000 remote");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "::1");
    EXPECT_EQ(a->port, "7000");
    EXPECT_FALSE(ParseNetworkPort("rfc2217://host"));
    EXPECT_FALSE(ParseNetworkPort("rfc2217://host:99999"));
}
