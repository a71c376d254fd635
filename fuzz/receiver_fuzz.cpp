// The receiver of every protocol kind against a terminal that sends arbitrary bytes over the
// in-memory line on a virtual clock: each time the engine writes (an invitation, an ACK, a
// NAK) the terminal answers with the next chunk of the input. Once the input is used up the
// terminal goes silent: either the engine's time-outs run to their end (on the virtual clock,
// at no cost in real time, but a hundred seconds of them still take thousands of reads), or,
// after a few more answers of the engine, the user stops the job.
//
// Input: one byte that picks the protocol kind, the overwrite options and whether the job
// times out, then chunks, each a 16-bit little-endian length and that many bytes (cut to
// what is left).
//
// Whatever came, every file the job reports as received is in the transfer
// directory, and nothing is left there that the job does not report: no half-received file
// remains under any name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FuzzTempDir.h"
#include "platform/Clock.h"
#include "sendra/DragDrop.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/xfer/XferProgress.h"
#include "sendra/xfer/XferResults.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// How many more times the engine may write after the input is used up before the job is
// stopped: enough for its retries to run a little.
constexpr int kAnswersBeforeStop = 3;

class Sink : public sendra::IMessageSink {
public:
    using sendra::IMessageSink::post;
    void post(sendra::WindowMessage) override {}
};

// The engine on its port, opened once: opening arms a line-event thread in real time.
struct Bench {
    Bench() : line(clock) {
        std::filesystem::create_directories(transferDir);
        std::filesystem::create_directories(logDir);
        engine.SetDeviceProvider(&line.provider());
        engine.SetReceivedList(&received);
        engine.SetupDirectory(transferDir.string());
        require(engine.SetupPort("COM1", 115200, sendra::kCradleSlim) == sendra::result::OK);
        for (int i = 0; i < 400 && (line.eventMask() & sendra::EV_DSR) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Bench() { engine.StopLineEvents(); }

    const std::filesystem::path transferDir = fuzzsupport::TempDirectory() / "transfer";
    const std::filesystem::path logDir = fuzzsupport::TempDirectory() / "log";
    platform::VirtualClock clock;
    sendra::MemoryLine line;
    Sink sink;
    sendra::CXferProgress progress{&sink};
    sendra::CDragDrop received;
    sendra::CXferEngine engine{&sink, &progress};
};

Bench& bench() {
    static Bench b;
    return b;
}

// Every log level, so that the log lines built from received names and headers run too.
void openLog(sendra::CLogSystem& log, const std::filesystem::path& dir) {
    sendra::LogParams params;
    params.maxLevel = 6;
    params.fileCount = 1;
    params.headerTitle = "Sendra";
    params.appName = "sendra";
    params.logDir = dir.string();
    params.osText = "fuzz";
    log.Open(params, true);
    sendra::SetAppLog(&log);
}

std::vector<std::vector<std::uint8_t>> chunksOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> chunks;
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t n = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        n = std::min(n, size - at);
        chunks.emplace_back(data + at, data + at + n);
        at += n;
    }
    return chunks;
}

std::set<std::string> filesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Bench& b = bench();
    const std::uint8_t control = data[0];
    b.engine.SetProtocol(control & 0x3);
    b.engine.SetOptions((control & 0x4) ? sendra::OPT_BACKUP : sendra::OPT_DEFAULT);
    b.received.Clear();

    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> chunks = chunksOf(data + 1, size - 1);
    std::size_t next = 0;
    const bool runToTimeOut = (control & 0x8) != 0;
    int answersAfterInput = 0;
    b.line.setHook([&](const sendra::NearEvent& event) {
        if (event.kind != sendra::NearEvent::Kind::Data) return;
        std::lock_guard lock(mutex);
        if (next < chunks.size())
            b.line.write(chunks[next++]);
        else if (!runToTimeOut && ++answersAfterInput > kAnswersBeforeStop)
            b.engine.RequestStop();
    });

    sendra::CLogSystem log;
    openLog(log, b.logDir);
    (void)b.engine.ReceiveFiles(false);
    sendra::SetAppLog(nullptr);
    b.line.setHook({});
    (void)b.line.read();

    const std::vector<std::string> reported = b.received.Paths();
    const std::set<std::string> present = filesIn(b.transferDir);
    for (const std::string& name : reported) require(present.count(name) == 1);
    for (const std::string& name : present) {
        const bool backup = name.find(".BAK") != std::string::npos;
        require(backup || std::find(reported.begin(), reported.end(), name) != reported.end());
    }

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(b.transferDir, ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
