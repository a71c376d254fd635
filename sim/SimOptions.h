#pragma once
// The command line of veltrix-sim, and the value syntax it shares with the control lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/TerminalSettings.h"
#include "sim/emu/CradleConfig.h"
#include "sim/emu/LineModel.h"

namespace sim {

struct SimOptions {
    emu::CradleConfig cradle;
    TerminalSettings terminal;

    bool pty = true;
    std::string ptyLink;     // stable symlink to the pty device
    std::string deviceFile;  // file that receives the pty device path
    std::optional<std::uint16_t> rfc2217Port;
    std::string controlSocket;
    bool stdinControl = true;

    bool pace = false;
    int latencyMs = 0;
    std::uint64_t seed = 1;
    emu::LineFaults faults;
    std::vector<emu::ScheduledFault> scheduledFaults;

    std::string eventLog;
    bool verbose = false;  // event log lines also on standard error
};

struct ParsedOptions {
    SimOptions options;
    bool help = false;
    bool version = false;
    std::string error;  // empty when the command line was fine
};

ParsedOptions parseSimOptions(const std::vector<std::string>& args);
std::string simUsage();

// Value syntax shared by options and control lines; nullopt when the text is not valid.
std::optional<TerminalMode> parseMode(std::string_view text);
std::optional<TransferProtocol> parseProtocol(std::string_view text);
std::optional<double> parseProbability(std::string_view text);  // 0 to 1
std::optional<int> parseMilliseconds(std::string_view text);    // 0 to 1 hour
// "P" or "P:MAX": the chance per byte of a garbage burst, and its longest length.
bool parseGarbage(std::string_view text, emu::LineFaults& faults);
// "MS@BYTES": a fault of MS milliseconds once the PC has sent BYTES bytes.
std::optional<emu::ScheduledFault> parseScheduled(emu::ScheduledFault::Kind kind,
                                                  std::string_view text);
std::optional<bool> parseOnOff(std::string_view text);

// Parses text with `parse` into target; false, with target unchanged, when it is not valid.
template <typename T, typename Parser>
bool parseInto(std::string_view text, Parser parse, T& target) {
    auto value = parse(text);
    if (value) target = static_cast<T>(*value);
    return value.has_value();
}

// "ber=1e-05 drop=0 garbage=0:16" for status lines and the event log.
std::string describeFaults(const emu::LineFaults& faults);

}  // namespace sim
