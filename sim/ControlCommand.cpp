/*
 * Parses one control line. It splits the line into words and looks the first word up in a verb
 * table. For a verb that takes an argument, it hands the second word to that verb's parser, which
 * writes into the ControlCommand. Any problem comes back as text in ParsedCommand.error.
 */
#include "sim/ControlCommand.h"

#include <map>
#include <vector>

#include "sim/SimOptions.h"

namespace sim {

namespace {

// Splits on space, tab and CR only, so the CR of a CRLF line vanishes. The views point into line
// and must not outlive it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

using CommandKind = ControlCommand::Kind;

// Fills the command from its argument; false when the argument is not valid.
using ArgParser = bool (*)(std::string_view, ControlCommand&);

struct Verb {
    CommandKind kind;
    ArgParser parse;  // nullptr: the verb takes no argument
};

bool mode(std::string_view a, ControlCommand& c) {
    return parseInto(a, parseMode, c.mode);
}

bool protocol(std::string_view a, ControlCommand& c) {
    return parseInto(a, parseProtocol, c.protocol);
}

// Maps the CTS wire state onto flag: broken sets it, ok clears it, and any other word is rejected.
bool cable(std::string_view a, ControlCommand& c) {
    if (a != "ok" && a != "broken") return false;
    c.flag = a == "broken";
    return true;
}

bool onOff(std::string_view a, ControlCommand& c) {
    return parseInto(a, parseOnOff, c.flag);
}

bool milliseconds(std::string_view a, ControlCommand& c) {
    int ms = 0;
    if (!parseInto(a, parseMilliseconds, ms)) return false;
    c.duration = std::chrono::milliseconds(ms);
    return true;
}

bool probability(std::string_view a, ControlCommand& c) {
    return parseInto(a, parseProbability, c.probability);
}

// Parses into a scratch LineFaults and copies only the rate and the maximum length into the
// command.
bool garbage(std::string_view a, ControlCommand& c) {
    emu::LineFaults f;
    if (!parseGarbage(a, f)) return false;
    c.probability = f.garbageRate;
    c.garbageMax = f.garbageMaxLength;
    return true;
}

// Accepts the single word off; the command carries no value.
bool faultsOff(std::string_view a, ControlCommand&) {
    return a == "off";
}

// Built once on first call. The keys are literals, so the string_view keys stay valid for the
// program's life.
const std::map<std::string_view, Verb>& verbs() {
    static const std::map<std::string_view, Verb> table{
        {"dock", {CommandKind::Dock, nullptr}},
        {"undock", {CommandKind::Undock, nullptr}},
        {"mode", {CommandKind::Mode, mode}},
        {"protocol", {CommandKind::Protocol, protocol}},
        {"cable", {CommandKind::Cable, cable}},
        {"pace", {CommandKind::Pace, onOff}},
        {"latency", {CommandKind::Latency, milliseconds}},
        {"ber", {CommandKind::BitErrors, probability}},
        {"drop", {CommandKind::Drops, probability}},
        {"garbage", {CommandKind::Garbage, garbage}},
        {"faults", {CommandKind::FaultsOff, faultsOff}},
        {"silence", {CommandKind::Silence, milliseconds}},
        {"cts-drop", {CommandKind::CtsDrop, milliseconds}},
        {"dsr-drop", {CommandKind::DsrDrop, milliseconds}},
        {"status", {CommandKind::Status, nullptr}},
        {"help", {CommandKind::Help, nullptr}},
        {"quit", {CommandKind::Quit, nullptr}},
    };
    return table;
}

}  // namespace

ParsedCommand parseControlLine(std::string_view line) {
    ParsedCommand result;
    const auto w = words(line);
    if (w.empty()) {
        result.error = "empty line";
        return result;
    }
    auto it = verbs().find(w[0]);
    if (it == verbs().end()) {
        result.error = "unknown command " + std::string(w[0]) + " (try help)";
        return result;
    }
    // The kind is set before the argument checks, so a rejected line still carries it; only error
    // tells a valid command from an invalid one.
    result.command.kind = it->second.kind;
    // A verb with a parser needs exactly one argument, and one without a parser needs none; for
    // example, "latency" alone gives the needs-one-argument error.
    const std::size_t wanted = it->second.parse ? 2 : 1;
    if (w.size() != wanted) {
        result.error =
            std::string(w[0]) + (wanted == 1 ? " takes no argument" : " needs one argument");
        return result;
    }
    if (it->second.parse && !it->second.parse(w[1], result.command))
        result.error = "bad argument for " + std::string(w[0]) + ": " + std::string(w[1]);
    return result;
}

// Kept by hand, so a verb added to the table must be added here as well.
std::string controlHelp() {
    return "commands: dock, undock, mode receive|send|echo|off, protocol ymodem|xmodem, "
           "cable ok|broken, pace on|off, latency MS, ber P, drop P, garbage P[:MAX], "
           "faults off, silence MS, cts-drop MS, dsr-drop MS, status, help, quit";
}

}  // namespace sim
