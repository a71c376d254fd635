#pragma once
// What the simulated terminal behind the cradle does.

#include <string>

namespace sim {

enum class TerminalMode {
    Receive,  // lrzsz receives whatever the PC sends and stores it in the inbox
    Send,     // lrzsz sends the files of the outbox whenever the PC asks for them
    Echo,     // every byte goes straight back, like a loop-back plug
    Off,      // the terminal is silent and ignores what it gets
};

enum class TransferProtocol { YModem, XModem };

struct TerminalSettings {
    TerminalMode mode = TerminalMode::Receive;
    TransferProtocol protocol = TransferProtocol::YModem;
    std::string inbox = "inbox";
    std::string outbox = "outbox";
    // When set, lrzsz runs verbose and its messages are appended to this file.
    std::string lrzszLog;
};

const char* modeName(TerminalMode mode);
const char* protocolName(TransferProtocol protocol);

}  // namespace sim
