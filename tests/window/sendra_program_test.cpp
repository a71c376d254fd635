// The real sendra program against veltrix-sim over RFC 2217: what a calling program and a
// user at a shell see (files on the terminal, received files, exit codes).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/Pty.h"
#include "sendra/ForwardedCommandLine.h"
#include "sendra/SingleInstance.h"
#include "sim/SimProcess.h"
#include "support/WindowManagerDisplay.h"
#include "window/SendraRun.h"

namespace {

using namespace std::chrono_literals;
using simtest::readFile;
using simtest::SimProcess;
using simtest::TempDir;
using simtest::testPattern;
using simtest::waitForText;
using simtest::writeFile;
using windowtest::runSendra;
using windowtest::SendraEnvironment;
using windowtest::startSendra;

class SendraProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "inbox");
        std::filesystem::create_directories(dir / "outbox");
    }
    // Starts the simulator with its terminal in mode (receive or send).
    void startSim(const std::string& mode = "receive") {
        ASSERT_TRUE(sim.start({"--rfc2217", "0", "--no-pty", "--inbox", dir / "inbox", "--outbox",
                               dir / "outbox", "--mode", mode},
                              dir.path().string()));
        url = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
    }
    std::string makeFile(const std::string& name, std::size_t size, std::uint32_t seed) {
        const std::string path = dir / name;
        writeFile(path, testPattern(size, seed));
        return path;
    }

    TempDir dir;
    SendraEnvironment env{dir};
    SimProcess sim;
    std::string url;
};

TEST_F(SendraProgram, FilesOnTheCommandLineAreSentAfterThePortSetupAndEndWithZero) {
    startSim();
    const std::string a = makeFile("report.dat", 20000, 1);
    const std::string b = makeFile("notes.txt", 700, 2);
    // Files asked for from outside end the program when they are sent, even without -e.
    EXPECT_EQ(runSendra(env, {"-c", url, a, b}), 0);
    EXPECT_EQ(readFile(dir / "inbox/report.dat"), readFile(a));
    EXPECT_EQ(readFile(dir / "inbox/notes.txt"), readFile(b));
    // The window wrote its settings when it closed: the port is there for the next start.
    const auto settings = readFile(dir / "config/Talvern/sendra.conf");
    EXPECT_NE(std::string(settings.begin(), settings.end()).find("PortName=\"" + url + "\""),
              std::string::npos);
}

TEST_F(SendraProgram, ReceiveOnceWithEndStoresTheTerminalsFileAndEndsWithZero) {
    startSim("send");
    writeFile(dir / "outbox/scan.log", testPattern(3000, 3));
    const std::string xfer = dir / "xfer";
    EXPECT_EQ(runSendra(env, {"-c", url, "-F", "-e", "-d", xfer}), 0);
    EXPECT_EQ(readFile(xfer + "/scan.log"), readFile(dir / "outbox/scan.log"));
}

TEST_F(SendraProgram, AFailedTransferEndsWithOneOnlyWithE) {
    startSim();
    const std::string missing = dir / "no-such-file.bin";
    EXPECT_EQ(runSendra(env, {"-c", url, "-e", missing}), 1);
    // The no-exit lock keeps the user from closing the window, not the program's own end.
    EXPECT_EQ(runSendra(env, {"-c", url, "-s7", "-e", missing}), 1);

    // Without -e the window stays open after the failure; a later "sendra -e" ends it
    // with the last job's result.
    platform::ChildProcess first;
    ASSERT_TRUE(startSendra(first, env, {"-c", url, missing}, dir / "first.err"));
    ASSERT_TRUE(waitForText(dir / "first.err", "no-such-file", 30s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(runSendra(env, {"-e"}), 0);
    EXPECT_EQ(first.waitFor(10s), 1);
}

TEST_F(SendraProgram, ContinuousReceiveEndsOnlyOnItsTimeout) {
    startSim();
    // The terminal only ever waits to receive: nothing arrives, the 1 s time-out ends it.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runSendra(env, {"-c", url, "-A1"}), 4);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(SendraProgram, ASecondStartHandsItsFileToTheRunningOne) {
    startSim();
    platform::ChildProcess first;
    ASSERT_TRUE(startSendra(first, env, {"-c", url}, dir / "first.err"));
    ASSERT_TRUE(waitForText(env.logFile(1), "Dockwell docked", 30s));

    const std::string file = makeFile("handed.bin", 4000, 4);
    EXPECT_EQ(runSendra(env, {file}), 0);
    ASSERT_TRUE(waitForText(env.logFile(0), "handed.bin", 30s));
    EXPECT_EQ(readFile(dir / "inbox/handed.bin"), readFile(file));
    // The hand-over asked for no end: the first one still runs until told to end.
    EXPECT_TRUE(first.running());
    EXPECT_EQ(runSendra(env, {"-e"}), 0);
    EXPECT_EQ(first.waitFor(10s), 0);
}

// A file handed to an instance that a forwarded -e is ending would be lost with it: that
// instance refuses it, and the second start sends the file itself once the first is gone.
TEST_F(SendraProgram, AStartRightAfterAnEndRunsItselfInsteadOfHandingOver) {
    startSim();
    platform::ChildProcess first;
    ASSERT_TRUE(startSendra(first, env, {"-c", url}, dir / "first.err"));
    ASSERT_TRUE(waitForText(env.logFile(1), "Dockwell docked", 30s));
    const std::string socket = sendra::SingleInstance("sendra").SocketPath();
    const auto send = [&](const std::vector<std::string>& argv, std::int32_t& answer) {
        return sendra::SendCopyData(socket, sendra::kForwardedCommandLineId,
                                    sendra::BuildForwardedRecord(argv), sendra::kHandOverTimeout,
                                    &answer);
    };
    std::int32_t answer = 0;
    ASSERT_EQ(send({windowtest::sendraPath(), "-e"}, answer), sendra::SendResult::Delivered);
    EXPECT_EQ(answer, 1);
    // The window is closing now; what it still answers is a refusal.
    const std::string file = makeFile("late.bin", 3000, 5);
    const sendra::SendResult late = send({windowtest::sendraPath(), file}, answer);
    if (late == sendra::SendResult::Delivered) {
        EXPECT_EQ(answer, sendra::kCopyDataRefusedEnding);
    }

    EXPECT_EQ(runSendra(env, {"-c", url, "-e", file}), 0);
    EXPECT_EQ(readFile(dir / "inbox/late.bin"), readFile(file));
    EXPECT_TRUE(first.waitFor(10s).has_value());
}

// The same from the second start's side, with the moment pinned down: an instance that
// refuses because it is ending, and is gone a moment later.
TEST_F(SendraProgram, AStartThatAnEndingInstanceRefusesWaitsForItAndSendsItself) {
    startSim();
    auto ending = std::make_unique<sendra::SingleInstance>("sendra");
    ASSERT_EQ(ending->Apply({windowtest::sendraPath()}),
              sendra::SingleInstance::Result::FirstInstance);
    const std::string socket = ending->SocketPath();
    sendra::CopyDataListener listener;
    ASSERT_EQ(listener.Start(socket,
                             [&](std::uint32_t, std::vector<std::uint8_t>) {
                                 return sendra::CopyDataReply(sendra::kCopyDataRefusedEnding,
                                                              [&] { ending.reset(); });
                             }),
              platform::err::Success);
    const std::string file = makeFile("refused.bin", 2000, 6);
    EXPECT_EQ(runSendra(env, {"-c", url, "-e", file}), 0);
    listener.Stop();
    EXPECT_EQ(ending, nullptr);
    EXPECT_EQ(readFile(dir / "inbox/refused.bin"), readFile(file));
}

// SIGINT, SIGTERM and SIGHUP close the window as the user's close does: the settings are
// saved and the program ends with the code of a closed window.
TEST_F(SendraProgram, ATerminationSignalClosesTheWindowAndSavesTheSettings) {
    const std::string settings = dir / "config/Talvern/sendra.conf";
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove(settings);
        platform::ChildProcess program;
        ASSERT_TRUE(startSendra(program, env, {"-c", dir / "ttyNOWHERE", "-wp40,50"},
                                dir / "program.err"));
        ASSERT_TRUE(waitForText(dir / "program.err", "cannot find the device", 30s));
        ASSERT_EQ(::kill(program.pid(), sig), 0);
        EXPECT_EQ(program.waitFor(10s), 2);
        const auto bytes = readFile(settings);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("WindowPos"), std::string::npos) << text;
        EXPECT_TRUE(waitForText(env.logFile(1), "Ending on signal " + std::to_string(sig), 1s));
        std::filesystem::remove(env.logFile(1));
        std::filesystem::remove(dir / "program.err");
    }
}

// A request from outside (files on the command line, no end switch) that fails at the port's
// set-up leaves the window open; closed then, the program ends with 3, so that the caller
// learns that the port or the cradle failed. Without such a request a closed window is 2.
// Every failure text on standard error names the port, and the cradle search says where it
// looks.
TEST_F(SendraProgram, AWindowClosedAfterItsRequestFailedAtSetUpEndsWithThePortCode) {
    const std::string port = dir / "ttyNOWHERE";
    writeFile(dir / "file.bin", testPattern(100, 1));
    const struct {
        std::vector<std::string> files;
        int code;
    } cases[] = {{{dir / "file.bin"}, 3}, {{}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::string> args = {"-c", port, "-h0"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        platform::ChildProcess program;
        const std::string err = dir / "request.err";
        std::filesystem::remove(err);
        ASSERT_TRUE(startSendra(program, env, args, err));
        ASSERT_TRUE(waitForText(err, "no such device", 30s));
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.waitFor(10s), c.code);
        const auto bytes = readFile(err);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("sendra: searching for the Dockwell on " + port), std::string::npos)
            << text;
        EXPECT_NE(text.find("The system cannot find the device specified.\n\nPort " + port +
                            ": no such device (ENOENT, ENODEV)."),
                  std::string::npos)
            << text;
    }
}

// Under a real window manager the window comes back where it was closed: three starts, each
// closed as the user closes it (Alt+F4 through the window manager), leave the same frame
// rectangle in "WindowPos", and not one a title bar higher each time.
TEST_F(SendraProgram, UnderAWindowManagerTheWindowComesBackWhereItWasClosed) {
    testsupport::WindowManagerDisplay screen;
    if (!screen.ready()) GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
    startSim();
    const std::string settings = dir / "config/Talvern/sendra.conf";
    std::vector<std::string> placements;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        platform::ChildProcess program;
        ASSERT_TRUE(startSendra(program, env, {"-c", url}, dir / "program.err"));
        const std::string window =
            screen.run("xdotool search --sync --onlyvisible --name 'Veltrix File Transfer'");
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(waitForText(env.logFile(1), "Dockwell", 30s));
        std::this_thread::sleep_for(500ms);
        screen.run("xdotool windowactivate --sync " + window.substr(0, window.find('\n')) +
                   " key alt+F4");
        EXPECT_EQ(program.waitFor(10s), 2) << "the window did not close";
        const auto bytes = readFile(settings);
        const std::string text(bytes.begin(), bytes.end());
        const auto at = text.find("WindowPos=");
        ASSERT_NE(at, std::string::npos) << text;
        placements.push_back(text.substr(at, text.find('\n', at) - at));
        std::filesystem::remove(env.logFile(1));
    }
    EXPECT_EQ(placements[1], placements[0]);
    EXPECT_EQ(placements[2], placements[0]);
}

// A depot runs one sendra per cradle, each with its own instance name. Two of them send to
// two simulated cradles at the same time (paced at the line rate, so that the transfers take
// long enough to overlap); each terminal gets its own file intact, and each instance writes
// log files of its own into the shared log directory.
TEST_F(SendraProgram, TwoInstancesOnTwoPortsTransferAtTheSameTime) {
    struct Bay {
        std::string name;
        TempDir dir;
        SimProcess sim;
        platform::ChildProcess sendra;
        std::string file;
    };
    Bay bays[2];
    bays[0].name = "_bayA";
    bays[1].name = "_bayB";
    for (Bay& bay : bays) {
        std::filesystem::create_directories(bay.dir / "inbox");
        ASSERT_TRUE(bay.sim.start({"--rfc2217", "0", "--no-pty", "--pace", "--inbox",
                                   bay.dir / "inbox", "--mode", "receive"},
                                  bay.dir.path().string()));
        // The terminal keeps short lower-case names.
        const char letter = static_cast<char>(std::tolower(bay.name.back()));
        bay.file = makeFile(std::string("load") + letter + ".bin", 1500, letter);
    }
    const auto started = std::chrono::steady_clock::now();
    for (Bay& bay : bays) {
        const std::string port = "rfc2217://127.0.0.1:" + std::to_string(bay.sim.rfc2217Port());
        ASSERT_TRUE(startSendra(bay.sendra, env, {"-i" + bay.name, "-c", port, "-e", bay.file},
                                bay.dir / "sendra.err"));
    }
    // Both are under way before either could have finished its paced transfer.
    EXPECT_TRUE(bays[0].sendra.running());
    EXPECT_TRUE(bays[1].sendra.running());
    for (Bay& bay : bays) {
        SCOPED_TRACE(bay.name);
        EXPECT_EQ(bay.sendra.waitFor(60s), 0);
        const std::string received =
            bay.dir / ("inbox/" + std::filesystem::path(bay.file).filename().string());
        EXPECT_EQ(readFile(received), readFile(bay.file));
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    std::cerr << "both transfers took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";

    // Log files of their own: named after the instance, each telling only of its own file.
    for (const Bay& bay : bays) {
        const std::string log = env.logDir() + "/sendra" + bay.name + "_0.log";
        const auto text = readFile(log);
        const std::string content(text.begin(), text.end());
        const Bay& other = &bay == &bays[0] ? bays[1] : bays[0];
        EXPECT_NE(content.find(bay.file), std::string::npos) << log;
        EXPECT_EQ(content.find(other.file), std::string::npos) << log;
    }
    EXPECT_FALSE(std::filesystem::exists(env.logFile(0)));
}

// Reads what a running sendra writes to fd until it ends; its exit status.
std::optional<int> collectUntilEnd(platform::ChildProcess& child, int fd, std::string& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    std::optional<int> status;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
        }
        if (ended) break;  // one more look after the end: the last lines
        if (!child.running()) {
            status = child.waitFor(std::chrono::seconds(5));
            ended = true;
        }
    }
    return status;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Without a display, the progress goes to standard error: on a terminal one line rewrites
// itself while the file goes and a final line stays; into a pipe (a journal) only the
// file's start and result, without a carriage return.
TEST_F(SendraProgram, WithoutADisplayTheProgressGoesToStandardError) {
    startSim();
    const std::string file = makeFile("big.dat", 60000, 3);

    platform::Pty terminal;
    ASSERT_EQ(terminal.open(), 0);
    platform::ChildProcess onTerminal;
    ASSERT_TRUE(startSendra(onTerminal, env, {"-c", url, "-e", file}, terminal.slavePath()));
    std::string shown;
    EXPECT_EQ(collectUntilEnd(onTerminal, terminal.masterFd(), shown), 0);
    // Rewrites: back to the line's start, the rest of the old line cleared.
    EXPECT_GE(countOf(shown, "\x1b[K"), 3u) << shown;
    EXPECT_NE(shown.find("big.dat"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/60000 bytes"), std::string::npos) << shown;
    EXPECT_NE(shown.find("%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("B/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("done, 60000/60000 bytes"), std::string::npos) << shown;

    const std::string fifo = dir / "stderr.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    platform::ChildProcess onPipe;
    ASSERT_TRUE(startSendra(onPipe, env, {"-c", url, "-e", file}, fifo));
    std::string logged;
    EXPECT_EQ(collectUntilEnd(onPipe, reader, logged), 0);
    ::close(reader);
    EXPECT_EQ(logged.find('\r'), std::string::npos) << logged;
    EXPECT_EQ(logged.find("\x1b"), std::string::npos) << logged;
    EXPECT_EQ(countOf(logged, "big.dat"), 2u) << logged;
    EXPECT_NE(logged.find("big.dat (60000)\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(": done, 60000/60000 bytes in "), std::string::npos) << logged;
}

// A switch the program cannot use is said on standard error, and the job still runs as the
// rest of the line asks.
TEST_F(SendraProgram, WhatTheCommandLineDidNotTakeIsSaidAndTheJobStillRuns) {
    startSim();
    const std::string file = makeFile("note.dat", 3000, 5);
    const std::string fifo = dir / "notes.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    platform::ChildProcess sendra;
    ASSERT_TRUE(startSendra(sendra, env, {"-c", url, "-b", "12345", "-help", "-e", file}, fifo));
    std::string said;
    EXPECT_EQ(collectUntilEnd(sendra, reader, said), 0);
    ::close(reader);
    EXPECT_NE(said.find("sendra: -b12345: not a rate; ignored (sendra --help)\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("sendra: -help: not a cradle type that can be chosen; ignored"),
              std::string::npos)
        << said;
    EXPECT_EQ(readFile(dir / "inbox/note.dat"), testPattern(3000, 5));
}

TEST_F(SendraProgram, EndAloneWithNothingRunningEndsWithZero) {
    // No log switches here: "-e" must be the only argument.
    EXPECT_EQ(simtest::runProgram({windowtest::sendraPath(), "-e"}, env.logDir(), 10s), 0);
}

}  // namespace
