#pragma once
// One line of the control interface (standard input or the control socket), parsed.
//
//   dock | undock                      the terminal goes into or out of the cradle
//   mode receive|send|echo|off         what the terminal does
//   protocol ymodem|xmodem             the terminal's transfer protocol
//   cable ok|broken                    the CTS wire of the cable
//   pace on|off, latency MS            line timing
//   ber P, drop P, garbage P[:MAX]     random faults from now on; faults off clears them
//   silence MS, cts-drop MS, dsr-drop MS   a fault that starts now
//   status, help, quit

#include <chrono>
#include <string>
#include <string_view>

#include "sim/TerminalSettings.h"
#include "sim/emu/LineModel.h"

namespace sim {

struct ControlCommand {
    enum class Kind {
        Dock,
        Undock,
        Mode,
        Protocol,
        Cable,
        Pace,
        Latency,
        BitErrors,
        Drops,
        Garbage,
        FaultsOff,
        Silence,
        CtsDrop,
        DsrDrop,
        Status,
        Help,
        Quit,
    };
    Kind kind = Kind::Status;
    TerminalMode mode = TerminalMode::Receive;
    TransferProtocol protocol = TransferProtocol::YModem;
    bool flag = false;  // cable broken, pacing on
    double probability = 0;
    int garbageMax = 16;
    std::chrono::milliseconds duration{0};
};

struct ParsedCommand {
    ControlCommand command;
    std::string error;  // empty when the line was understood
};

ParsedCommand parseControlLine(std::string_view line);
std::string controlHelp();

}  // namespace sim
