#pragma once
// veltrix-sim started as a real process for tests: its standard input takes control lines,
// its standard output gives the device lines and the replies.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"

namespace simtest {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string binDir();
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Bytes that stress a transfer: every value, runs of 0xFF and of control characters, and
// pseudo-random data; not a multiple of any block size.
std::vector<std::uint8_t> testPattern(std::size_t size, std::uint32_t seed);

// Waits until the file contains the text; false after the time-out.
bool waitForText(const std::string& path, const std::string& text, platform::Duration timeout);

class SimProcess {
public:
    ~SimProcess();
    // Starts veltrix-sim in `workingDirectory` and waits for "ready".
    bool start(const std::vector<std::string>& args, const std::string& workingDirectory);
    // Sends a control line and returns the reply line.
    std::string command(const std::string& line);
    // Says quit and waits for the end; the exit status.
    std::optional<int> quit();

    const std::string& ptyPath() const { return m_pty; }
    std::uint16_t rfc2217Port() const { return m_rfcPort; }
    platform::ChildProcess& process() { return m_child; }

private:
    std::optional<std::string> readLine(platform::Duration timeout);

    platform::ChildProcess m_child;
    std::string m_buffer;
    std::string m_pty;
    std::uint16_t m_rfcPort = 0;
};

// Runs a program to its end (killed after the time-out); its exit status.
std::optional<int> runProgram(const std::vector<std::string>& argv, const std::string& cwd,
                              platform::Duration timeout);

}  // namespace simtest
