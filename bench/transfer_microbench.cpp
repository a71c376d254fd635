// The in-process work of a transfer, per block: the check, the framing, the header, and the
// log calls the engine makes at levels that are normally off. A 1 MiB file is 1024 blocks, so
// a figure here times 1024 is that work's share of the CPU per MiB that bench/run_bench.py
// reports for the whole program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sendra/engine/BlockBuffer.h"
#include "sendra/engine/BlockChecks.h"
#include "sendra/engine/YModemHeader.h"
#include "sendra/log/CLogSystem.h"

namespace {

using sendra::BlockBuffer;

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
    std::mt19937 gen(7);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(gen());
    return v;
}

void Crc16OfBlock(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(sendra::Crc16(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Crc16OfBlock)->Arg(128)->Arg(1024);

void Checksum8OfBlock(benchmark::State& state) {
    const auto data = RandomBytes(128);
    for (auto _ : state) benchmark::DoNotOptimize(sendra::Checksum8(data));
    state.SetBytesProcessed(state.iterations() * 128);
}
BENCHMARK(Checksum8OfBlock);

// What the sender does for each block: the file's bytes into the buffer, then the frame.
void FrameOneKBlock(benchmark::State& state) {
    const auto data = RandomBytes(1024);
    BlockBuffer block;
    long n = 1;
    for (auto _ : state) {
        block.load(data, 1024);
        auto wire = block.frame(n++, true);
        benchmark::DoNotOptimize(wire.data());
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(FrameOneKBlock);

// What the receiver does for each block it got whole.
void CheckReceivedOneKBlock(benchmark::State& state) {
    BlockBuffer sender;
    sender.load(RandomBytes(1024), 1024);
    const std::vector<std::uint8_t> check = sender.checkBytes(true);
    BlockBuffer receiver;
    receiver.takeStartByte(sender.startByte());
    const auto data = sender.block();
    std::copy(data.begin(), data.end(), receiver.data());
    receiver.setByteCount(1024);
    for (auto _ : state) benchmark::DoNotOptimize(receiver.verifyCrc(check[0], check[1]));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(CheckReceivedOneKBlock);

void ParseHeader(benchmark::State& state) {
    BlockBuffer block;
    std::string name = "Report-2026-12.DAT";
    sendra::GenerateYModemBlock0(block, name, sendra::FileStamp{1048576, 1797000000});
    sendra::YModemHeader header;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sendra::ParseYModemBlock0(block, header));
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(ParseHeader);

void GenerateHeader(benchmark::State& state) {
    BlockBuffer block;
    for (auto _ : state) {
        std::string name = "Report-2026-12.DAT";
        benchmark::DoNotOptimize(
            sendra::GenerateYModemBlock0(block, name, sendra::FileStamp{1048576, 1797000000}));
    }
}
BENCHMARK(GenerateHeader);

// The log at its default level (0), open on real files; the calls are those of the engine's
// per-block and per-byte paths, all at levels 4 to 6.
class OpenLog {
public:
    OpenLog() {
        m_dir = std::filesystem::temp_directory_path() /
                ("veltrix-microbench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_dir);
        sendra::LogParams params;
        params.maxLevel = 0;
        params.fileCount = 1;
        params.headerTitle = "microbench";
        params.appName = "microbench";
        params.logDir = m_dir.string();
        m_log.Open(params, true);
    }
    ~OpenLog() {
        m_log.Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    sendra::CLogSystem& log() { return m_log; }

private:
    std::filesystem::path m_dir;
    sendra::CLogSystem m_log;
};

void LogLineLevelOff(benchmark::State& state) {
    OpenLog open;
    for (auto _ : state) open.log().LogLine(5, "GetAck");
}
BENCHMARK(LogLineLevelOff);

void LogByteLevelOff(benchmark::State& state) {
    OpenLog open;
    int value = 0;
    for (auto _ : state) open.log().LogByte(6, "Got: ", value++ & 0xFF);
}
BENCHMARK(LogByteLevelOff);

void HexDumpLevelOff(benchmark::State& state) {
    OpenLog open;
    const auto data = RandomBytes(1024);
    for (auto _ : state) open.log().HexDump(data.data(), data.size());
}
BENCHMARK(HexDumpLevelOff);

}  // namespace

BENCHMARK_MAIN();
