/*
 * Turns sendra's argument list into the public fields of CSendraCommandLineInfo. ParseCommandLine
 * strips the switch prefix from each argument and hands it to ParseParam, which matches switches
 * against s_switchTable from the top and calls the matching row's handler with the rest of the
 * argument as its value. A switch written alone, in a row whose clears flag is false, stays
 * pending so that the next non-switch argument becomes its value. Other non-switch arguments are
 * files, resolved through ResolvePath and remembered by argument index so that WithResolvedFiles
 * can put them back. A value a handler cannot use becomes a line in notTaken rather than an error.
 */
#include "sendra/SendraCommandLineInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "sendra/PathRules.h"
#include "sendra/cradle/CradleKinds.h"

namespace sendra {

using Info = CSendraCommandLineInfo;

// Searched from the top; the first row whose name begins the switch wins, so the order
// is part of the command line's meaning ("-ddesk" is the row "dde").
const Info::SwitchRow Info::s_switchTable[] = {
    {"Embedding", &Info::onNothing, false},
    {"Automation", &Info::onNothing, false},
    {"embedding", &Info::onNothing, false},
    {"automation", &Info::onNothing, false},
    {"dde", &Info::onNothing, false},
    {"Unregister", &Info::onNothing, false},
    {"Unregserver", &Info::onNothing, false},
    {"wp", &Info::onWindowPos, false},
    {"tiny", &Info::onTiny, true},
    {"Tiny", &Info::onTiny, true},
    {"a", &Info::onReceiveContinuouslyNoWarning, true},
    {"A", &Info::onReceiveContinuously, true},
    {"b", &Info::onBaud, false},
    {"B", &Info::onBaud, false},
    {"c", &Info::onPort, false},
    {"C", &Info::onPort, false},
    {"d", &Info::onDirectory, false},
    {"D", &Info::onDirectoryNoCreate, false},
    {"e", &Info::onEnd, true},
    {"f", &Info::onReceiveOnceNoWarning, true},
    {"F", &Info::onReceiveOnce, true},
    {"q", &Info::onReceiveOnceNoWarning, true},
    {"Q", &Info::onReceiveOnce, true},
    {"h", &Info::onCradle, false},
    {"i", &Info::onInstance, true},
    {"r", &Info::onAutoExec, false},
    {"R", &Info::onAutoExec, false},
    {"x", &Info::onXModem, true},
    {"X", &Info::onXModem, true},
    {"y", &Info::onYModem, true},
    {"Y", &Info::onYModem, true},
    {"s", &Info::onLocks, true},
    {"S", &Info::onLocks, true},
    {"l", &Info::onLogLevel, false},
    {"L", &Info::onLogDirectory, false},
    {"{", &Info::onReserved, false},
};

namespace {

// Empty text is false, and so is any sign, blank or non-ASCII digit.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Uses the selectable flag of the first row with this id; an id missing from the table is not
// choosable.
bool isChoosableCradle(int id) {
    for (const CradleRow& row : CradleTable())
        if (row.id == id) return row.selectable;
    return false;
}

// 99 stands for "not a digit" and is above every base used here (8, 10 or 16), so the digit loop
// stops on it.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

// Leading blanks, an optional sign, then a leading "0" for octal or "0x" for hex, read up to the
// first character that is no digit of that base. Examples: "0x1F" gives 31, "010" gives 8, "08"
// gives 0 because the 8 ends the octal digits, "-5" gives -5, and "abc" gives 0.
int ParseCommandLineNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        base = 8;
        // "0x" must be followed by a hex digit; otherwise the base stays 8 and "0x" reads as 0.
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            digitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && digitValue(text[i]) < base; ++i) {
        value = value * base + static_cast<unsigned>(digitValue(text[i]));
        // The value is clamped at every step, so further digits keep it at 0xFFFFFFFF instead of
        // wrapping.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    std::uint32_t result = static_cast<std::uint32_t>(value);
    // An overflowed value is not negated: "-99999999999" ends as 0xFFFFFFFF, which is -1 as an
    // int.
    if (negative && !overflow) result = 0u - result;
    return static_cast<int>(result);
}

// startedAsSendra is decided once from argv0 here, so every later resolve() uses the same rule.
CSendraCommandLineInfo::CSendraCommandLineInfo(Context context) : m_context(std::move(context)) {
    currentDirectory = m_context.currentDirectory;
    startedAsSendra = IsStartedAsSendra(m_context.argv0, m_context.style);
}

bool CSendraCommandLineInfo::IsSwitch(std::string_view argument) const {
    return !argument.empty() &&
           m_context.style.switchPrefixes.find(argument.front()) != std::string_view::npos;
}

void CSendraCommandLineInfo::ParseCommandLine(const std::vector<std::string>& arguments) {
    // The index lets onFileArgument record a resolved path for this position; resetting it
    // afterwards means a direct ParseParam call records nothing.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        const bool isSwitch = IsSwitch(arg);
        m_argumentIndex = i;
        ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, i + 1 == arguments.size());
    }
    m_argumentIndex = kNoArgument;
}

std::vector<std::string> CSendraCommandLineInfo::WithResolvedFiles(
    std::vector<std::string> arguments) const {
    // Indexes beyond the given arguments are skipped rather than extending the list.
    for (const auto& [index, path] : m_resolvedFiles)
        if (index < arguments.size()) arguments[index] = path;
    return arguments;
}

void CSendraCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (!isSwitch) {
        const SwitchRow* pending = m_pending;
        // The pending row is cleared before its handler runs, so a value is taken by at most one
        // switch.
        m_pending = nullptr;
        if (pending != nullptr) {
            m_current = pending;
            // m_valueApart tells onLogLevel and onLogDirectory that the value came as a separate
            // argument.
            m_valueApart = true;
            (this->*pending->handler)(param);
            m_valueApart = false;
            m_current = nullptr;
        } else {
            onFileArgument(param);
        }
        return;
    }
    // Any switch cancels a pending one: in "-b -c 2" the "2" goes to -c, and -b has already run
    // with an empty value.
    m_pending = nullptr;
    for (const SwitchRow& row : s_switchTable) {
        // Prefix match, first row wins. "-b=19200" passes "19200", because a leading "=" is
        // dropped; "-b=" passes an empty value and leaves nothing pending.
        if (param.substr(0, row.name.size()) != row.name) continue;
        std::string_view value = param.substr(row.name.size());
        if (value.empty()) {
            // Rows with clears set still run their handler on the empty value but never take the
            // next argument: in "-e file", "file" is a file.
            m_pending = row.clears ? nullptr : &row;
        } else if (value.front() == '=') {
            value.remove_prefix(1);
        }
        m_current = &row;
        (this->*row.handler)(value);
        m_current = nullptr;
        return;
    }
    // An unmatched switch is reported with the style's prefix, e.g. "-z: not a switch; ignored".
    notTaken.push_back(switchPrefix() + std::string(param) + ": not a switch; ignored");
}

std::string CSendraCommandLineInfo::switchPrefix() const {
    // Messages show the style's first switch prefix, or "-" when the style lists none.
    return std::string(1, m_context.style.switchPrefixes.empty()
                              ? '-'
                              : m_context.style.switchPrefixes.front());
}

void CSendraCommandLineInfo::noteNotTaken(std::string_view value, std::string_view what) {
    // For a value "1234" given to row "b" this gives "-b1234: not a rate; ignored".
    const std::string name = m_current != nullptr ? std::string(m_current->name) : std::string();
    notTaken.push_back(switchPrefix() + name + std::string(value) + ": " + std::string(what));
}

std::string CSendraCommandLineInfo::resolve(std::string_view path) const {
    return ResolvePath(std::string(path), startedAsSendra, m_context.programDirectory,
                       m_context.currentDirectory, m_context.style);
}

void CSendraCommandLineInfo::onFileArgument(std::string_view value) {
    // An empty argument names no file.
    if (value.empty()) return;
    // "sendra /?" or "/e" typed from a Windows habit: on Linux that is an absolute path.
    if (value.front() == '/' && m_context.style.switchPrefixes.find('/') == std::string_view::npos &&
        value.find('/', 1) == std::string_view::npos && looksLikeSwitch(value.substr(1))) {
        // The note is only added when nothing exists at that path; symlink_status counts a
        // dangling link as existing. The argument is added as a file either way.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(std::string(value), error)))
            notTaken.push_back(std::string(value) + ": switches start with \"" + switchPrefix() +
                               "\"; taken as a file name");
    }
    std::string path = resolve(value);
    // Only paths that resolution changed are recorded, and only while ParseCommandLine is running.
    if (m_argumentIndex != kNoArgument && path != value)
        m_resolvedFiles.emplace_back(m_argumentIndex, path);
    files.Add(std::move(path));
}

bool CSendraCommandLineInfo::looksLikeSwitch(std::string_view text) {
    // "?" and "help" count as well as any text that begins with a table row's name.
    if (text == "?" || text == "help") return true;
    for (const SwitchRow& row : s_switchTable)
        if (!text.empty() && text.substr(0, row.name.size()) == row.name) return true;
    return false;
}

void CSendraCommandLineInfo::onWindowPos(std::string_view value) {
    const std::string text(value);
    int x = 0, y = 0, n = 0;
    // %i accepts decimal, octal or hex, with blanks around the commas. "100,200" sets the position
    // only; "1,2,-1" also sets stay-on-top. An empty value reads nothing and adds no note.
    const int read = std::sscanf(text.c_str(), " %i , %i , %i", &x, &y, &n);
    if (read < 2 && !value.empty()) noteNotTaken(value, "not X,Y[,SHOW]; ignored");
    if (read == 3 && (n < -1 || n > 10)) noteNotTaken(value, "SHOW is not -1 to 10; ignored");
    if (read >= 2) {
        windowPlacement.normalPosition.left = x;
        windowPlacement.normalPosition.top = y;
    }
    if (read == 3) {
        // An out-of-range SHOW is only reported; the previous show state stays.
        if (n >= 0 && n <= 10) windowPlacement.showState = static_cast<unsigned>(n);
        if (n == -1) placementStayOnTop = true;
    }
}

void CSendraCommandLineInfo::onTiny(std::string_view) {
    tinyWindow = true;
}

void CSendraCommandLineInfo::onReceiveContinuously(std::string_view value) {
    receiveContinuously = true;
    // Without a value the earlier timeout is kept.
    if (!value.empty()) continuousTimeout = ParseCommandLineNumber(value);
}

void CSendraCommandLineInfo::onReceiveContinuouslyNoWarning(std::string_view value) {
    onReceiveContinuously(value);
    noOverwriteWarning = true;
}

void CSendraCommandLineInfo::onReceiveOnce(std::string_view value) {
    receiveOnce = true;
    if (!value.empty()) singleReceiveTimeout = ParseCommandLineNumber(value);
}

void CSendraCommandLineInfo::onReceiveOnceNoWarning(std::string_view value) {
    onReceiveOnce(value);
    noOverwriteWarning = true;
}

void CSendraCommandLineInfo::onBaud(std::string_view value) {
    // Only these exact texts count, so "09600" is refused.
    for (const std::string_view rate : {"9600", "19200", "38400", "57600", "115200"}) {
        if (value == rate) {
            baudRate = ParseCommandLineNumber(value);
            return;
        }
    }
    if (!value.empty()) noteNotTaken(value, "not a rate; ignored");
}

void CSendraCommandLineInfo::onPort(std::string_view value) {
    // Any length other than one is taken verbatim, so "-c" alone sets an empty name until a
    // pending value arrives. "-c3" gives "COM3" and "-cx" is refused.
    if (value.size() != 1) {
        portName = std::string(value);
    } else if (std::isdigit(static_cast<unsigned char>(value.front()))) {
        portName = "COM" + std::string(value);
    } else {
        noteNotTaken(value, "not a port; ignored");
    }
}

void CSendraCommandLineInfo::onDirectory(std::string_view value) {
    // An empty value means the current directory from the context; a pending value then replaces
    // it.
    transferDirectory = value.empty() ? currentDirectory : resolve(value);
}

void CSendraCommandLineInfo::onDirectoryNoCreate(std::string_view value) {
    onDirectory(value);
    doNotCreateTransferDirectory = true;
}

void CSendraCommandLineInfo::onEnd(std::string_view value) {
    endAfterJob = true;
    // The suffix of -e only applies when none is set yet, while -i always overwrites: both "-eX
    // -iY" and "-iY -eX" give "Y".
    if (!value.empty() && instanceSuffix.empty()) instanceSuffix = std::string(value);
}

void CSendraCommandLineInfo::onCradle(std::string_view value) {
    if (value.empty()) return;
    // The same choice the configuration sheet offers: a row that cannot be chosen there, or
    // no number at all ("-help" is this switch with "elp"), leaves the setting as it is.
    const int id = allDigits(value) ? ParseCommandLineNumber(value) : -1;
    // "-h12" sets type 12 only when row 12 is selectable.
    if (id >= 0 && isChoosableCradle(id)) {
        cradleType = id;
    } else {
        noteNotTaken(value, "not a cradle type that can be chosen; ignored");
    }
}

void CSendraCommandLineInfo::onInstance(std::string_view value) {
    instanceSuffix = std::string(value);
}

void CSendraCommandLineInfo::onAutoExec(std::string_view value) {
    // "-r prog" as two arguments means what "-rprog" means.
    noAutoExec = value.empty();
    // The program path is resolved like a file argument.
    if (!value.empty()) autoExecProgram = resolve(value);
}

void CSendraCommandLineInfo::onXModem(std::string_view) {
    protocol = PROTOCOL_XMODEM;
}

void CSendraCommandLineInfo::onYModem(std::string_view value) {
    protocol = PROTOCOL_YMODEM;
    // Only a one-letter suffix selects a variant; "-yGG" is reported and plain Y-Modem is kept.
    const char c = value.size() == 1 ? value.front() : '\0';
    if (c == 'G' || c == 'g') {
        protocol = PROTOCOL_YMODEM_G;
    } else if (c == 'S' || c == 's') {
        protocol = PROTOCOL_YMODEM_SMALL;
    } else if (!value.empty()) {
        noteNotTaken(value, "not G or S; plain Y-Modem taken");
    }
}

void CSendraCommandLineInfo::onLocks(std::string_view value) {
    // Bit 1 locks configuration, 2 abort and 4 exit. "-s" alone gives 1, "-s6" locks abort and
    // exit, and "-s7" locks all three.
    const int bits = value.empty() ? 1 : ParseCommandLineNumber(value);
    lockNoConfiguration = (bits & 1) != 0;
    lockNoAbort = (bits & 2) != 0;
    lockNoExit = (bits & 4) != 0;
}

void CSendraCommandLineInfo::onLogLevel(std::string_view value) {
    if (value.empty()) {
        // "-l" alone switches the log off; since the row is not clearing, a following "3" reaches
        // the apart branch below.
        logLevel = -1;
        loggingEnabled = false;
    } else {
        logLevel = ParseCommandLineNumber(value);
        if (m_valueApart) {
            // "-l 3": the switch alone has already switched the log off.
            noteNotTaken(" " + std::string(value), "written apart, the log is off; for level " +
                                                       std::string(value) + " write " +
                                                       switchPrefix() + "l" + std::string(value));
        } else if (!allDigits(value) || logLevel > 6) {
            // The level is kept even when reported: "-l9" stays 9 and "-l0x3" gives 3, both with a
            // note.
            noteNotTaken(value, "not a log level 0 to 6");
        }
    }
}

void CSendraCommandLineInfo::onLogDirectory(std::string_view value) {
    if (value.empty()) {
        // "-L" alone switches the log off in the same way as "-l" alone.
        logLevel = -1;
        loggingEnabled = false;
    } else {
        logDirectory = resolve(value);
        if (m_valueApart)
            noteNotTaken(" " + std::string(value),
                         "written apart, the log is off; for a log directory write " +
                             switchPrefix() + "L" + std::string(value));
    }
}

void CSendraCommandLineInfo::onReserved(std::string_view value) {
    // A bare switch stores 1.
    reservedValue = value.empty() ? 1 : ParseCommandLineNumber(value);
}

}  // namespace sendra
