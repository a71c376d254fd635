/*
 * Test helpers that run veltrix-sim as a child process and talk to it line by line, plus temporary
 * directories, file access, a byte pattern and a runner for other programs. start launches the
 * binary from binDir and reads its output lines, picking up the pseudo-terminal path and the RFC
 * 2217 port until it reads "ready". command writes one line to the child's input and returns the
 * next output line. Both go through readLine, which keeps unread output in m_buffer between calls,
 * so lines that arrive together are handed out one at a time.
 */
#include "sim/SimProcess.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "platform/Poller.h"

namespace simtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TempDir::TempDir() {
    std::random_device rd;
    // Picks random names until create_directory reports that it made a new directory; a name
    // already taken just makes it try another.
    for (;;) {
        m_path = fs::temp_directory_path() / ("veltrix-sim-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(m_path, ec)) break;
    }
}

TempDir::~TempDir() {
    // Uses the error_code overload so a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string binDir() {
    // VELTRIX_BIN_DIR takes precedence; otherwise "bin" is taken relative to the current
    // directory.
    const char* dir = std::getenv("VELTRIX_BIN_DIR");
    return dir ? dir : "bin";
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> testPattern(std::size_t size, std::uint32_t seed) {
    // Fills in stages, each stopping at size: the values 0 to 255, then up to 300 0xFF bytes, then
    // the control characters, then mt19937 output from seed. For example, size 300 gives 0..255
    // followed by 44 0xFF bytes. The same size and seed always give the same bytes.
    std::vector<std::uint8_t> v;
    for (int i = 0; i < 256 && v.size() < size; ++i) v.push_back(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 300 && v.size() < size; ++i) v.push_back(0xFF);
    for (std::uint8_t c : {0x18, 0x18, 0x18, 0x04, 0x01, 0x02, 0x06, 0x15, 0x1B, 0x11, 0x13})
        if (v.size() < size) v.push_back(c);
    std::mt19937 rng(seed);
    while (v.size() < size) v.push_back(static_cast<std::uint8_t>(rng()));
    return v;
}

bool waitForText(const std::string& path, const std::string& text, platform::Duration timeout) {
    platform::Stopwatch sw;
    // Rereads the whole file every 20 ms and checks at least once even with a zero time-out. A
    // file that does not exist yet reads as empty.
    do {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        if (s.str().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    } while (sw.elapsed() < timeout);
    return false;
}

SimProcess::~SimProcess() {
    if (m_child.running()) quit();
}

bool SimProcess::start(const std::vector<std::string>& args, const std::string& workingDirectory) {
    platform::ChildOptions o;
    o.argv = {binDir() + "/veltrix-sim"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.workingDirectory = workingDirectory;
    if (m_child.start(o) != 0) return false;
    // Waits up to 5 s for each line. The port is parsed from after the last colon of its line. If
    // output ends or a line is late before "ready", start reports failure.
    while (auto line = readLine(5s)) {
        if (line->starts_with("pty: ")) m_pty = line->substr(5);
        if (line->starts_with("rfc2217: "))
            m_rfcPort = static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
        if (*line == "ready") return true;
    }
    return false;
}

std::optional<std::string> SimProcess::readLine(platform::Duration timeout) {
    platform::Stopwatch sw;
    for (;;) {
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        // The remaining time is recomputed on every round, so the total wait stays within timeout.
        // WouldBlock just polls again; any other failed read ends with no line.
        const platform::Duration left = timeout - sw.elapsed();
        if (left <= platform::Duration::zero()) return std::nullopt;
        platform::Poller p;
        const std::size_t slot = p.add(m_child.stdio().fd(), true);
        p.wait(left);
        if (!p.readable(slot)) continue;
        std::uint8_t buf[512];
        const platform::IoResult r = m_child.stdio().readSome(buf, sizeof buf);
        if (r.ok())
            m_buffer.append(reinterpret_cast<const char*>(buf), r.count);
        else if (r.status != platform::IoResult::Status::WouldBlock)
            return std::nullopt;
    }
}

std::string SimProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    m_child.stdio().writeSome(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The reply is the next output line within 3 s, or the text "(no reply)", so callers always
    // get a string.
    return readLine(3s).value_or("(no reply)");
}

std::optional<int> SimProcess::quit() {
    command("quit");
    // If the child has not exited within 5 s it is killed and no status is returned.
    auto status = m_child.waitFor(5s);
    if (!status) m_child.kill();
    return status;
}

std::optional<int> runProgram(const std::vector<std::string>& argv, const std::string& cwd,
                              platform::Duration timeout) {
    platform::ChildProcess child;
    platform::ChildOptions o;
    o.argv = argv;
    o.workingDirectory = cwd;
    // The program's error output is discarded. A failed start or an overrun time-out gives no
    // status, and in the time-out case the child is killed.
    o.stderrMode = platform::ChildOptions::Stderr::Discard;
    if (child.start(o) != 0) return std::nullopt;
    auto status = child.waitFor(timeout);
    if (!status) child.kill();
    return status;
}

}  // namespace simtest
