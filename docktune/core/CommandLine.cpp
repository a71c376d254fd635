/*
 * Turns program arguments into options plus a line of blank-separated switches, and classifies the
 * switches in that line. ParseProgramArguments takes out the long options, joins the remaining
 * arguments and splits them again with ParseCommandLine. It then brings each token into canonical
 * form and tests it as a port, rate or silent switch. Too many tokens or a refused port becomes
 * the error, while other unrecognised tokens are only collected. CheckDevice is the shared test
 * for device names given through --port and through -c.
 */
#include "docktune/core/CommandLine.h"

#include <algorithm>

#include "docktune/core/Rates.h"
#include "sendra/serial/PortName.h"

namespace docktune {

TokenList ParseCommandLine(std::string_view commandLine) {
    TokenList out;
    // Only blanks are trimmed and split on, so a tab stays inside its token; an empty or all-blank
    // line gives an empty list with no error.
    const auto first = commandLine.find_first_not_of(' ');
    if (first == std::string_view::npos) return out;
    commandLine = commandLine.substr(first, commandLine.find_last_not_of(' ') - first + 1);
    std::string token;
    auto store = [&] {
        // The check comes before the push, so exactly kMaxTokens tokens pass and the next one sets
        // the error.
        if (out.tokens.size() == kMaxTokens) {
            out.error = "more than " + std::to_string(kMaxTokens) +
                        " arguments on the command line; nothing was done";
            return false;
        }
        out.tokens.push_back(std::move(token));
        token.clear();
        return true;
    };
    for (char c : commandLine) {
        if (c != ' ') {
            token += c;
        } else if (!token.empty() && !store()) {
            out.tokens.clear();
            return out;
        }
    }
    // The line was trimmed, so the last token has no blank after it and is stored here.
    if (!token.empty() && !store()) out.tokens.clear();
    return out;
}

std::string CanonicalSwitch(std::string_view token) {
    std::string s(token);
    // Only a single leading '-' becomes '/': "-c1" gives "/c1", while "--port" and a lone "-" stay
    // as they are. Nothing is case-folded, so "-C1" never matches "/c1".
    if (s.size() > 1 && s[0] == '-' && s[1] != '-') s[0] = '/';
    return s;
}

int PortSwitch(std::string_view canonical) {
    // Accepts exactly three characters, so "/c12" and "/c1x" give 0, just as "/c5" does.
    if (canonical.size() == 3 && canonical.starts_with("/c") && canonical[2] >= '1' &&
        canonical[2] <= '4')
        return canonical[2] - '0';
    return 0;
}

int RateSwitch(std::string_view canonical) {
    if (!canonical.starts_with("/b")) return -1;
    canonical.remove_prefix(2);
    // The text after "/b" must equal a kRateTexts entry exactly, so "/b09600" or "/b9600x" gives
    // -1.
    for (int i = 0; i < kRateCount; ++i)
        if (canonical == kRateTexts[i]) return i;
    return -1;
}

std::string CheckDevice(std::string_view device) {
    const std::string shown(device);
    if (device.empty()) return "no port given";
    // Each byte is read unsigned, so the blank, the other codes up to 0x20 and DEL are refused,
    // while bytes from 0x80 up pass.
    if (std::any_of(device.begin(), device.end(),
                    [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return "'" + shown + "' is no port name: it holds blanks or control characters";
    if (sendra::IsNetworkPort(device)) {
        // A name with the network prefix must parse as host and port, and is then accepted without
        // the COM check below.
        if (!sendra::ParseNetworkPort(device))
            return "'" + shown + "' is no network port: write rfc2217://HOST:PORT";
        return {};
    }
    // COM0 and the like would become a name in /dev that no driver gives.
    if (sendra::HasComPortForm(device) && !sendra::ComPortNumber(device))
        return "'" + shown + "' names no serial port: COM ports count from COM1";
    return {};
}

// Any canonical token starting with "/c" counts as a port switch, so callers treat it as known
// even when its value is refused.
PortChoice PortSwitchValue(std::string_view canonical) {
    PortChoice c;
    if (!canonical.starts_with("/c")) return c;
    c.isPortSwitch = true;
    std::string_view value = canonical.substr(2);
    // "-c=ttyUSB0" as the transfer program allows it.
    if (value.starts_with('=')) value.remove_prefix(1);
    const std::string shown(value);
    if (value.empty()) {
        c.error = "-c needs a port: 1 to 4, a device path, a name in /dev or rfc2217://HOST:PORT";
    } else if (value.size() == 1) {
        // A single digit from 1 to 4 selects a port button, 5 to 9 become the devices COM5 to
        // COM9, and 0 or a non-digit is refused.
        if (value[0] >= '1' && value[0] <= '4')
            c.number = value[0] - '0';
        else if (value[0] >= '5' && value[0] <= '9')
            c.device = "COM" + shown;
        else
            c.error = "-c" + shown +
                      " names no port: 1 to 4, a device path, a name in /dev or "
                      "rfc2217://HOST:PORT";
    } else if (std::all_of(value.begin(), value.end(),
                           [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // One digit is a COM port; a longer number is neither that nor a device name.
        c.error = "-c" + shown + " names no port: write COM" + shown + " or the device's path";
    } else if (const std::string why = CheckDevice(value); !why.empty()) {
        c.error = "-c: " + why;
    } else {
        c.device = shown;
    }
    return c;
}

bool IsSilentSwitch(std::string_view canonical) {
    return canonical == "/i";
}

ProgramOptions ParseProgramArguments(const std::vector<std::string>& args) {
    ProgramOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version are only flagged and the loop goes on, so later arguments are still
        // read and may still set an error.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--port" || a.starts_with("--port=")) {
            if (a == "--port") {
                if (i + 1 == args.size()) {
                    o.error = "--port needs a device path or rfc2217://host:port";
                    return o;
                }
                // The next argument is taken whatever it looks like, even when it starts with '-';
                // a later --port overrides an earlier one.
                o.device = args[++i];
            } else {
                // 7 is the length of "--port=", so "--port=/dev/ttyUSB0" gives "/dev/ttyUSB0".
                o.device = a.substr(7);
            }
            if (o.device.empty()) {
                o.error = "--port needs a device path or rfc2217://host:port";
                return o;
            }
            if (const std::string why = CheckDevice(o.device); !why.empty()) {
                o.error = "--port: " + why;
                return o;
            }
        } else {
            // The arguments are joined with blanks and split again below, so an argument with
            // blanks inside becomes several tokens.
            if (!o.commandLine.empty()) o.commandLine += ' ';
            o.commandLine += a;
        }
    }
    // Unknown tokens are left alone as they always were, but a person at a terminal is told.
    const TokenList list = ParseCommandLine(o.commandLine);
    if (!list.error.empty()) {
        o.error = list.error;
        return o;
    }
    std::vector<std::string> unknown;
    for (const std::string& t : list.tokens) {
        const std::string c = CanonicalSwitch(t);
        const PortChoice port = PortSwitchValue(c);
        // A port the program cannot use ends it here, before any window: going on with COM1
        // would search and re-rate a cradle on another port than the caller meant.
        if (!port.error.empty()) {
            // The first refused port switch in token order becomes the error, and the tokens after
            // it are not examined.
            o.error = port.error;
            return o;
        }
        // A token is unknown only when it is neither a port switch, a rate switch nor "/i";
        // unknown tokens are listed but cause no error.
        if (!port.isPortSwitch && RateSwitch(c) < 0 && !IsSilentSwitch(c)) unknown.push_back(t);
    }
    o.unknown = std::move(unknown);
    return o;
}

std::string UsageText() {
    // The limit of 51 in this text repeats kMaxTokens and has to be changed together with it.
    return "Usage: docktune [-c1|-c2|-c3|-c4|-cDEVICE] [-i] [-bRATE] [--port DEVICE]\n"
           "Finds a Legacy Dockwell on a serial port, shows its firmware version and whether\n"
           "a terminal sits in it, and sets its baud rate.\n"
           "\n"
           "  -c1 ... -c4     use COM1 to COM4, that is /dev/ttyS0 to /dev/ttyS3\n"
           "  -cDEVICE        use DEVICE, as --port does (-c/dev/ttyUSB0, -cttyUSB0,\n"
           "                  -crfc2217://HOST:PORT); -c5 to -c9 are COM5 to COM9\n"
           "  -bRATE          set the cradle to RATE: 1200, 2400, 4800, 9600, 19200, 38400,\n"
           "                  57600 or 115200 (searching for it first)\n"
           "  -i              silent: show only a \"Please Wait...\" window and end as soon as\n"
           "                  the new rate is confirmed; otherwise the main window opens\n"
           "                  with the log of the attempt\n"
           "  --port DEVICE   use DEVICE instead of COM1 to COM4: a device path\n"
           "                  (/dev/ttyUSB0), a name in /dev (ttyUSB0) or a network serial\n"
           "                  port rfc2217://HOST:PORT (veltrix-sim --rfc2217, ser2net)\n"
           "  --help          show this text and end\n"
           "  --version       show the build number and end\n"
           "\n"
           "Switches may start with - or /; they are separated by blanks. At most 51 are\n"
           "accepted.\n"
           "\n"
           "Exit status:\n"
           "  0  the rate change was confirmed (-i ends by itself), or the window was closed\n"
           "     and the command line asked for no rate change\n"
           "  1  the window was closed and the last rate change was not confirmed although\n"
           "     the command line asked for one\n"
           "  2  the command line could not be used (a port that names no device, too\n"
           "     many arguments); nothing was sent\n";
}

}  // namespace docktune
