// The docktune program as a real process: against veltrix-sim over RFC 2217, on a
// pseudo-terminal it may not open, and with the options that print and end.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/Poller.h"
#include "platform/Pty.h"
#include "sim/SimProcess.h"

using namespace std::chrono_literals;
using simtest::SimProcess;
using simtest::TempDir;

namespace {

// The program is run from the directory simtest::binDir() returns, so each test starts the built
// binary by its full path.
std::string docktune() {
    return simtest::binDir() + "/docktune";
}

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
public:
    // Saves the variable's current value, if there is one, before changing it, so the destructor
    // can put it back; a null value removes the variable while the object lives.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or removes the variable when it was unset at construction; several
    // objects on one name undo correctly only when they are destroyed in reverse order, as locals
    // are.
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable did not exist, which is not the same as a variable set to an empty
    // string.
    std::optional<std::string> m_old;
};

// A child whose standard output and error we read.
struct Program {
    // Error output goes to the same stdio stream as standard output, so one stream carries both;
    // started is true only when start() returned 0, and the tests assert it before reading.
    explicit Program(std::vector<std::string> argv) {
        platform::ChildOptions o;
        o.argv = std::move(argv);
        o.stderrMode = platform::ChildOptions::Stderr::ToStdio;
        started = child.start(o) == 0;
    }
    // Reads until the output contains text or the time-out ran out.
    bool waitForOutput(const std::string& text, platform::Duration timeout) {
        // Each pass waits at most 100 ms or the time left, then reads up to 1024 bytes; with a 2 s
        // time-out and no output, that is about 20 passes before it returns false.
        platform::Stopwatch sw;
        while (output.find(text) == std::string::npos) {
            const platform::Duration left = timeout - sw.elapsed();
            if (left <= platform::Duration::zero()) return false;
            platform::Poller p;
            const std::size_t slot = p.add(child.stdio().fd(), true);
            p.wait(std::min<platform::Duration>(left, 100ms));
            if (!p.readable(slot)) continue;
            std::uint8_t buf[1024];
            const platform::IoResult r = child.stdio().readSome(buf, sizeof buf);
            // A read that succeeds with zero bytes, or fails with anything other than WouldBlock,
            // means the stream ended; the result is then whether the text had already arrived.
            if (r.ok() && r.count > 0)
                output.append(reinterpret_cast<const char*>(buf), r.count);
            else if (r.status != platform::IoResult::Status::WouldBlock)
                return output.find(text) != std::string::npos;
        }
        return true;
    }
    // The exit status, with everything it wrote collected.
    std::optional<int> finish(platform::Duration timeout) {
        // A child still running after the time-out is killed and nullopt is returned, which fails
        // any EXPECT_EQ against an exit code.
        auto status = child.waitFor(timeout);
        if (!status) {
            child.kill();
            return std::nullopt;
        }
        // Waits for a text not expected in the output, so this only drains what the child wrote
        // until its stream ends or 200 ms pass.
        waitForOutput("\x01never", 200ms);
        return status;
    }

    platform::ChildProcess child;
    bool started = false;
    std::string output;
};

}  // namespace

// Runs the same rate change twice, once for each way of naming the port, each time against a fresh
// simulator that starts at 38400 and must end at 115200.
TEST(DocktuneProgram, SilentRateChangeOverRfc2217EndsWithExitCode0) {
    // The port as --port names it (which a port switch does not override), and as the
    // upgrade wizard passes it: in the port switch.
    const std::vector<std::vector<std::string>> portArguments = {
        {"--port", "URL", "-c1"},
        {"-cURL"},
    };
    for (const auto& portArgs : portArguments) {
        TempDir dir;
        SimProcess sim;
        // Port 0 lets the simulator pick a free port, which is read back through rfc2217Port()
        // below.
        ASSERT_TRUE(sim.start({"--no-pty", "--rfc2217", "0", "--cradle", "legacy", "--rate",
                               "38400", "--event-log", dir / "events.log"},
                              dir.path().string()));
        ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
        const std::string port = "rfc2217://127.0.0.1:" + std::to_string(sim.rfc2217Port());
        std::vector<std::string> argv{docktune(), "-i", "-b115200"};
        for (std::string a : portArgs) {
            if (const auto at = a.find("URL"); at != std::string::npos) a.replace(at, 3, port);
            argv.push_back(a);
        }
        Program p(argv);
        ASSERT_TRUE(p.started);
        EXPECT_EQ(p.finish(20s), 0) << p.output;
        EXPECT_NE(p.output.find("    Dockwell currently set to 38400"), std::string::npos)
            << p.output;
        EXPECT_NE(p.output.find("    Configuration Successful"), std::string::npos) << p.output;
        // The simulator's event log and its status must both show the new rate, not only the
        // program's own report.
        EXPECT_TRUE(simtest::waitForText(dir / "events.log", "rate command B9: now at 115200", 2s));
        EXPECT_NE(sim.command("status").find("pc-rate=115200"), std::string::npos);
        EXPECT_EQ(sim.quit(), 0);
    }
}

TEST(DocktuneProgram, HelpAndVersionPrintWithoutAWindow) {
    // No display of any kind: the program must not need one for these.
    ScopedEnv noPlatform("QT_QPA_PLATFORM", nullptr);
    // Together with the other two variables, this leaves the children with no display to use for
    // help and version.
    ScopedEnv noDisplay("DISPLAY", nullptr);
    ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    Program help({docktune(), "--help"});
    EXPECT_EQ(help.finish(10s), 0);
    EXPECT_TRUE(help.output.starts_with("Usage: docktune")) << help.output;
    EXPECT_NE(help.output.find("--port DEVICE"), std::string::npos);
    EXPECT_NE(help.output.find("Exit status"), std::string::npos);

    // The port switch before --version must not stop the version from printing with exit status 0.
    Program version({docktune(), "-c1", "--version"});
    EXPECT_EQ(version.finish(10s), 0);
    EXPECT_TRUE(version.output.starts_with("docktune Build ")) << version.output;
}

TEST(DocktuneProgram, CommandLinesItCannotUseAreRefused) {
    ScopedEnv noPlatform("QT_QPA_PLATFORM", nullptr);
    ScopedEnv noDisplay("DISPLAY", nullptr);
    std::vector<std::string> argv{docktune()};
    // Fifty-two copies of -i after the program name must be refused with status 2 and the message
    // about 51 arguments.
    for (int i = 0; i < 52; ++i) argv.push_back("-i");
    Program tooMany(argv);
    EXPECT_EQ(tooMany.finish(10s), 2);
    EXPECT_NE(tooMany.output.find("more than 51 arguments"), std::string::npos) << tooMany.output;

    // --port is the last argument here, with no device after it.
    Program noDevice({docktune(), "-c1", "--port"});
    EXPECT_EQ(noDevice.finish(10s), 2);
    EXPECT_NE(noDevice.output.find("--port needs"), std::string::npos) << noDevice.output;

    // A port switch that names no port ends the program before any window or byte, rather
    // than searching COM1.
    for (const char* port : {"-cX", "-c0", "-c", "-crfc2217://nowhere"}) {
        // Each of these switches, including an empty one and a URL without a port number, must end
        // the program with status 2 and a message starting "docktune: -c", before the diagnostic
        // starts.
        Program badPort({docktune(), "-i", "-b57600", port});
        EXPECT_EQ(badPort.finish(10s), 2) << port;
        EXPECT_NE(badPort.output.find("docktune: -c"), std::string::npos) << badPort.output;
        EXPECT_EQ(badPort.output.find("Starting Diagnostic"), std::string::npos);
    }
}

TEST(DocktuneProgram, APortWithoutPermissionNamesItsGroup) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root to hand the device to another user, and setpriv";
    // Checks that setpriv can take on user and group 65534 here before the test relies on it to
    // run the program.
    if (simtest::runProgram(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"},
            "/", 10s) != 0)
        GTEST_SKIP() << "setpriv cannot change the user here";
    platform::Pty pty;
    ASSERT_EQ(pty.open(), 0u);
    const std::string device = pty.slavePath();
    // Owner root, group 20, mode 0660: user 65534 with its groups cleared has no access, so
    // opening the device fails for lack of permission.
    ASSERT_EQ(::chown(device.c_str(), 0, 20), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    // Someone who is not in the device's group.
    Program p({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", docktune(),
               "--port", device, "-i", "-b9600"});
    ASSERT_TRUE(p.started);
    // Waits for the end of the permission message; the checks below then look only at text already
    // read.
    const bool told = p.waitForOutput("then log out and log in again.", 15s);
    EXPECT_TRUE(told) << p.output;
    EXPECT_NE(p.output.find("    Unable to Initialize Comm Port " + device), std::string::npos)
        << p.output;
    // Finds the name of group 20 in /etc/group, keeping "20" when no line matches or the file
    // cannot be read; when several lines match, the last one wins.
    const std::string group = [] {
        std::string name = "20";
        if (FILE* f = std::fopen("/etc/group", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) {
                std::string s(line);
                // For the line grp:x:20: first is 3 and second is 5, so the field from 6 up to the
                // next colon is 20.
                const auto first = s.find(':'), second = s.find(':', first + 1);
                if (first != std::string::npos && second != std::string::npos &&
                    s.substr(second + 1, s.find(':', second + 1) - second - 1) == "20")
                    name = s.substr(0, first);
            }
            std::fclose(f);
        }
        return name;
    }();
    EXPECT_NE(p.output.find("it belongs to the group " + group + "."), std::string::npos)
        << p.output;
    EXPECT_NE(p.output.find("sudo usermod -aG " + group + " $USER"), std::string::npos);
    // The failed silent run leaves the window open; the test ends it.
    EXPECT_TRUE(p.child.running());
    p.child.stop();
}
