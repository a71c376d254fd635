#pragma once
// What kind of cradle sits at the end of the PC's cable, and how it is set up.

#include <optional>
#include <string>
#include <string_view>

namespace emu {

enum class CradleKind {
    None,       // nothing connected: no modem lines, bytes vanish
    Legacy,     // Legacy Dockwell: own rate, escape-sequence configuration, CTS handshake
    FixedRate,  // Slim, USB or vehicle Dockwell, RS232 IR SIR: passes the line through
    IrAdapter,  // infrared adapter programmed by DTR and RTS pulses
};

struct CradleConfig {
    CradleKind kind = CradleKind::Legacy;
    // Legacy: the rate it listens at when switched on. Fixed-rate: the rate of the line to
    // the terminal. Ignored by the IR adapter, which starts at 9600 on power-up.
    int rate = 9600;
    // Legacy: the reply to the version query.
    std::string versionText = "V2.10";
    // Legacy: configuration switch on "fixed": listens at 9600 only and ignores rate commands.
    bool fixedSwitch = false;
    // The CTS wire of the cable is broken: CTS stays off, data still passes.
    bool brokenCable = false;
    // A terminal sits in the cradle (DSR on) and exchanges data with the PC.
    bool docked = true;
};

// Command-line names of the cradle kinds: "legacy", "slim", "usb", "vehicle", "ir-sir"
// (fixed-rate kinds), "ir-adapter", "none".
std::optional<CradleKind> cradleKindFromName(std::string_view name);
const char* cradleKindName(CradleKind kind);

// Rates the Legacy Dockwell accepts after "B": codes '2' to '9' for 1200 to 115200 baud.
// 0 for any other character.
int legacyRateForCode(char code);
char legacyCodeForRate(int rate);  // 0 when the cradle has no code for the rate

// Rates the IR adapter is programmed to by the number of RTS pulses after a DTR reset.
// 0 for a count without a rate.
int irRateForPulses(int pulses);

}  // namespace emu
