/*
 * Turns the simulator's argument list into a SimOptions value, using a static table that maps each
 * option name to whether it takes a value and to a setter that writes into SimOptions.
 * parseSimOptions walks the arguments in order. It takes a value either after "=" in the same
 * argument or from the next argument, stops at the first unknown option or rejected value, and
 * then runs one cross-option check. The value parsers are exported, so control lines accept
 * exactly the same syntax as the command line.
 */
#include "sim/SimOptions.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

namespace sim {

namespace {

// The whole text must be one number, with no spaces, sign prefix "+" or unit, so "12ms" fails
// because from_chars stops at 'm'. A value out of range for T also fails, for example "70000" as a
// uint16_t port.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return value;
}

// Accepts only printable ASCII from space to tilde, so control characters and any non-ASCII byte,
// including every UTF-8 multibyte sequence, make the text unprintable.
bool printable(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

using Setter = std::function<bool(SimOptions&, std::string_view)>;

// takesValue decides where parseSimOptions looks for a value; a setter for a flag is called with
// an empty view and ignores it.
struct OptionSpec {
    bool takesValue;
    Setter set;
};

// The inclusive range is 50 to 4,000,000, so "9600" passes and "40" fails. Whether a Legacy cradle
// supports the rate is checked later, in checkConsistency.
bool setRate(SimOptions& o, std::string_view v) {
    auto rate = parseNumber<int>(v);
    if (!rate || *rate < 50 || *rate > 4'000'000) return false;
    o.cradle.rate = *rate;
    return true;
}

// The version reply must be 1 to 32 printable characters, so the text "V2.10" is accepted and an
// empty value is rejected.
bool setVersion(SimOptions& o, std::string_view v) {
    if (v.empty() || v.size() > 32 || !printable(v)) return false;
    o.cradle.versionText = v;
    return true;
}

// Every valid occurrence is appended, which is why --silence and the other scheduled faults can be
// repeated and all of them take effect.
bool setScheduled(SimOptions& o, emu::ScheduledFault::Kind kind, std::string_view v) {
    auto f = parseScheduled(kind, v);
    if (f) o.scheduledFaults.push_back(*f);
    return f.has_value();
}

// An empty value is refused, so "--inbox=" fails with a bad-value error instead of clearing the
// path.
bool setString(std::string& target, std::string_view v) {
    if (v.empty()) return false;
    target = v;
    return true;
}

// Built once on first use. Lookup is by exact name, so abbreviations and single-dash forms other
// than -h are unknown options.
const std::map<std::string_view, OptionSpec>& optionTable() {
    using F = emu::ScheduledFault::Kind;
    using O = SimOptions;
    using V = std::string_view;
    // The flag setters return the result of their assignment and always succeed. For --undocked
    // the assignment yields false, and the "!" turns it into a successful true. For --rfc2217 the
    // value "0" still engages the optional port, which means "any free port".
    static const std::map<std::string_view, OptionSpec> table{
        {"--cradle",
         {true, [](O& o, V v) { return parseInto(v, emu::cradleKindFromName, o.cradle.kind); }}},
        {"--rate", {true, setRate}},
        {"--cradle-version", {true, setVersion}},
        {"--fixed-switch", {false, [](O& o, V) { return o.cradle.fixedSwitch = true; }}},
        {"--broken-cable", {false, [](O& o, V) { return o.cradle.brokenCable = true; }}},
        {"--undocked", {false, [](O& o, V) { return !(o.cradle.docked = false); }}},
        {"--mode", {true, [](O& o, V v) { return parseInto(v, parseMode, o.terminal.mode); }}},
        {"--protocol",
         {true, [](O& o, V v) { return parseInto(v, parseProtocol, o.terminal.protocol); }}},
        {"--inbox", {true, [](O& o, V v) { return setString(o.terminal.inbox, v); }}},
        {"--outbox", {true, [](O& o, V v) { return setString(o.terminal.outbox, v); }}},
        {"--lrzsz-log", {true, [](O& o, V v) { return setString(o.terminal.lrzszLog, v); }}},
        {"--no-pty", {false, [](O& o, V) { return !(o.pty = false); }}},
        {"--link", {true, [](O& o, V v) { return setString(o.ptyLink, v); }}},
        {"--device-file", {true, [](O& o, V v) { return setString(o.deviceFile, v); }}},
        {"--rfc2217",
         {true, [](O& o, V v) { return parseInto(v, parseNumber<std::uint16_t>, o.rfc2217Port); }}},
        {"--control", {true, [](O& o, V v) { return setString(o.controlSocket, v); }}},
        {"--no-stdin", {false, [](O& o, V) { return !(o.stdinControl = false); }}},
        {"--pace", {false, [](O& o, V) { return o.pace = true; }}},
        {"--latency",
         {true, [](O& o, V v) { return parseInto(v, parseMilliseconds, o.latencyMs); }}},
        {"--seed",
         {true, [](O& o, V v) { return parseInto(v, parseNumber<std::uint64_t>, o.seed); }}},
        {"--ber",
         {true, [](O& o, V v) { return parseInto(v, parseProbability, o.faults.bitErrorRate); }}},
        {"--drop",
         {true, [](O& o, V v) { return parseInto(v, parseProbability, o.faults.dropRate); }}},
        {"--garbage", {true, [](O& o, V v) { return parseGarbage(v, o.faults); }}},
        {"--silence", {true, [](O& o, V v) { return setScheduled(o, F::Silence, v); }}},
        {"--cts-drop", {true, [](O& o, V v) { return setScheduled(o, F::CtsDrop, v); }}},
        {"--dsr-drop", {true, [](O& o, V v) { return setScheduled(o, F::DsrDrop, v); }}},
        {"--event-log", {true, [](O& o, V v) { return setString(o.eventLog, v); }}},
        {"--verbose", {false, [](O& o, V) { return o.verbose = true; }}},
    };
    return table;
}

// An empty string means the options fit together. For example, --no-pty without --rfc2217 leaves
// no PC side. A Legacy cradle with --rate 300 is refused when legacyCodeForRate gives 0 for that
// rate, unless --fixed-switch is set, which skips the rate check.
std::string checkConsistency(const SimOptions& o) {
    if (!o.pty && !o.rfc2217Port) return "no PC side: --no-pty needs --rfc2217";
    if (o.cradle.kind == emu::CradleKind::Legacy && !o.cradle.fixedSwitch &&
        emu::legacyCodeForRate(o.cradle.rate) == 0)
        return "a Legacy Dockwell runs at 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200";
    return {};
}

}  // namespace

// The fallback "?" covers a value outside the four listed enumerators, which the switch does not
// handle.
const char* modeName(TerminalMode mode) {
    switch (mode) {
        case TerminalMode::Receive:
            return "receive";
        case TerminalMode::Send:
            return "send";
        case TerminalMode::Echo:
            return "echo";
        case TerminalMode::Off:
            return "off";
    }
    return "?";
}

const char* protocolName(TransferProtocol protocol) {
    // Every value other than YModem is named "xmodem".
    return protocol == TransferProtocol::YModem ? "ymodem" : "xmodem";
}

// Matches against modeName, so the accepted spellings are exactly the lowercase names that status
// lines print.
std::optional<TerminalMode> parseMode(std::string_view text) {
    for (TerminalMode m :
         {TerminalMode::Receive, TerminalMode::Send, TerminalMode::Echo, TerminalMode::Off})
        if (text == modeName(m)) return m;
    return std::nullopt;
}

std::optional<TransferProtocol> parseProtocol(std::string_view text) {
    if (text == "ymodem") return TransferProtocol::YModem;
    if (text == "xmodem") return TransferProtocol::XModem;
    return std::nullopt;
}

// The condition is written as a negation so that a parsed NaN also fails. The bounds are
// inclusive: "0" and "1" pass, and so does "1e-5".
std::optional<double> parseProbability(std::string_view text) {
    auto p = parseNumber<double>(text);
    if (!p || !(*p >= 0.0 && *p <= 1.0)) return std::nullopt;
    return p;
}

// Inclusive range from 0 to 3,600,000 ms, which is one hour. Negative values are refused.
std::optional<int> parseMilliseconds(std::string_view text) {
    auto ms = parseNumber<int>(text);
    if (!ms || *ms < 0 || *ms > 3'600'000) return std::nullopt;
    return ms;
}

// "0.01:8" sets the rate to 0.01 and the maximum burst length to 8. A plain "0.5" has no colon, so
// substr takes the whole text, and the maximum length stays at its current value.
bool parseGarbage(std::string_view text, emu::LineFaults& faults) {
    const auto colon = text.find(':');
    auto p = parseProbability(text.substr(0, colon));
    if (!p) return false;
    int maxLength = faults.garbageMaxLength;
    // A trailing colon with nothing after it, as in "0.1:", parses an empty number and fails. MAX
    // must be between 1 and 4096.
    if (colon != std::string_view::npos) {
        auto m = parseNumber<int>(text.substr(colon + 1));
        if (!m || *m < 1 || *m > 4096) return false;
        maxLength = *m;
    }
    // Both fields are written only after every part has parsed, so a rejected text leaves faults
    // untouched.
    faults.garbageRate = *p;
    faults.garbageMaxLength = maxLength;
    return true;
}

// Parses "MS@BYTES[+D]". For "500@1024+20", MS is 500, the part after '@' is "1024+20", D is 20,
// and BYTES is 1024. Text without '@' is rejected at once.
std::optional<emu::ScheduledFault> parseScheduled(emu::ScheduledFault::Kind kind,
                                                  std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto ms = parseMilliseconds(text.substr(0, at));
    std::string_view where = text.substr(at + 1);
    // When no '+' is present, the delay stays 0.
    std::optional<int> delay = 0;
    if (const auto plus = where.find('+'); plus != std::string_view::npos) {
        delay = parseMilliseconds(where.substr(plus + 1));
        where = where.substr(0, plus);
    }
    auto bytes = parseNumber<std::uint64_t>(where);
    // All three parts are parsed before this single check, so any one invalid part rejects the
    // whole text.
    if (!ms || !bytes || !delay) return std::nullopt;
    return emu::ScheduledFault{kind, *bytes, std::chrono::milliseconds(*ms),
                               std::chrono::milliseconds(*delay)};
}

// Only the exact lowercase words are accepted, so "ON" or "1" give nullopt.
std::optional<bool> parseOnOff(std::string_view text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::string describeFaults(const emu::LineFaults& f) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "ber=%g drop=%g garbage=%g:%d", f.bitErrorRate, f.dropRate,
                  f.garbageRate, f.garbageMaxLength);
    return buf;
}

// Later occurrences of a single-valued option overwrite earlier ones, while scheduled faults
// accumulate. On an error the returned options hold whatever had been set up to that point.
ParsedOptions parseSimOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    const auto& table = optionTable();
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Help and version end parsing at once: later arguments are not looked at and the
        // consistency check is skipped.
        if (arg == "-h" || arg == "--help") {
            result.help = true;
            return result;
        }
        if (arg == "--version") {
            result.version = true;
            return result;
        }
        std::string_view name = arg, value;
        const auto eq = arg.find('=');
        // Only arguments starting with "--" can carry an inline value, so "--rate=9600" splits
        // into "--rate" and "9600".
        const bool inlineValue = arg.starts_with("--") && eq != std::string_view::npos;
        if (inlineValue) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        auto it = table.find(name);
        if (it == table.end()) {
            // The message quotes the whole argument, including any inline value.
            result.error = "unknown option " + std::string(arg);
            return result;
        }
        // The next argument is taken as the value even if it looks like an option, so "--inbox
        // --verbose" sets the inbox to "--verbose".
        if (it->second.takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                result.error = std::string(name) + " needs a value";
                return result;
            }
            value = args[++i];
        } else if (!it->second.takesValue && inlineValue) {
            result.error = std::string(name) + " takes no value";
            return result;
        }
        if (!it->second.set(result.options, value)) {
            result.error = "bad value for " + std::string(name) + ": " + std::string(value);
            return result;
        }
    }
    // Runs only when every argument was accepted; it leaves error empty when the options fit
    // together.
    result.error = checkConsistency(result.options);
    return result;
}

// The help text printed for -h and --help; the defaults it names in parentheses describe the
// option meanings to users.
std::string simUsage() {
    return R"(Usage: veltrix-sim [options]
An emulated Dockwell cradle with a Veltrix terminal in it, on a pseudo-terminal and/or an
RFC 2217 port on 127.0.0.1.

Cradle:
  --cradle KIND           legacy (default), slim, usb, vehicle, ir-sir, ir-adapter, none
  --rate N                Legacy: rate at power-on; fixed-rate cradles: line rate (9600)
  --cradle-version TEXT   Legacy: reply to the version query (V2.10)
  --fixed-switch          Legacy: configuration switch on fixed (9600 only, ignores "B")
  --broken-cable          the CTS wire is broken: CTS stays off
  --undocked              start without a terminal in the cradle (DSR off)
Terminal:
  --mode MODE             receive (default), send, echo, off
  --protocol P            ymodem (default) or xmodem
  --inbox DIR             where received files are stored (inbox)
  --outbox DIR            files the terminal sends (outbox)
  --lrzsz-log FILE        run lrzsz verbose, its messages appended to FILE
PC side:
  --no-pty                no pseudo-terminal
  --link PATH             stable symlink to the pseudo-terminal
  --device-file PATH      write the pseudo-terminal's path into PATH
  --rfc2217 PORT          RFC 2217 server on 127.0.0.1:PORT (0: any free port)
Line:
  --pace                  pace bytes at the PC's rate, 10 bits per byte
  --latency MS            one-way latency
  --seed N                seed of the random faults (1)
  --ber P                 chance per bit of a bit error
  --drop P                chance per byte that it is lost
  --garbage P[:MAX]       chance per byte of a burst of 1..MAX random bytes (MAX 16)
  --silence MS@BYTES[+D]  line dead for MS ms once the PC has sent BYTES bytes, from when
                          its next byte arrives (D ms later) (repeatable)
  --cts-drop MS@BYTES[+D] CTS off for MS ms likewise
  --dsr-drop MS@BYTES[+D] DSR off for MS ms likewise
Control and logs:
  --control PATH          control socket (local, owner only) taking control lines
  --no-stdin              do not read control lines from standard input
  --event-log FILE        write the event log to FILE
  --verbose               event log lines also on standard error
  -h, --help              this text
  --version               the version

Exit status: 0 ended by quit or a signal (or --help, --version); 1 the start failed or
the event loop broke down; 2 the command line could not be used.
)";
}

}  // namespace sim
