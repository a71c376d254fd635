#include "docktune/core/Configurator.h"

#include <algorithm>

#include "docktune/core/CommandLine.h"
#include "docktune/core/LogTexts.h"
#include "docktune/core/Rates.h"
#include "platform/PortPermission.h"
#include "sendra/serial/PortName.h"

namespace docktune {

using namespace std::chrono_literals;
using platform::Duration;
namespace err = platform::err;

namespace {

// How long one dispatch of events lets pass while the dialogue waits for a timer: short
// enough for a reply to be taken as it comes and for an abort to end a wait at once.
constexpr Duration kDispatchStep = 10ms;

constexpr char kEsc = 27;

std::string Concat(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

}  // namespace

namespace {

bool IsWaitingTerminalByte(char c) {
    constexpr char kNak = 0x15, kCan = 0x18, kBackspace = 0x08;
    return c == 'C' || c == 'G' || c == kNak || c == kCan || c == kBackspace;
}

}  // namespace

std::optional<std::string_view> LegacyVersionIn(std::string_view reply) {
    while (!reply.empty() && IsWaitingTerminalByte(reply.front())) reply.remove_prefix(1);
    if (!reply.starts_with("V1") && !reply.starts_with("V2")) return std::nullopt;
    // A version never ends in what the terminal sends: the cradle holds the terminal's bytes
    // back while it answers and passes them on after its reply.
    while (reply.size() > 2 && IsWaitingTerminalByte(reply.back())) reply.remove_suffix(1);
    return reply;
}

bool IsLegacyReply(std::string_view reply) {
    return LegacyVersionIn(reply).has_value();
}

std::string ShownReply(std::string_view reply) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(reply.size());
    for (const char ch : reply) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            shown += ch;
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        }
    }
    return shown;
}

Configurator::Configurator(CommControl& comm, IFormView& view)
    : Timer1(comm.Clock(), kTimer1Interval),
      Timer2(comm.Clock(), kTimer2Interval),
      m_comm(comm),
      m_view(view) {}

void Configurator::Add(std::string_view line) {
    m_view.LogAdd(std::string(line));
}

void Configurator::DoEvents(Duration wait) {
    m_view.DoEvents();
    if (m_abort) throw Aborted{};
    if (wait > Duration::zero()) m_comm.Clock().sleepFor(std::min(wait, kDispatchStep));
}

bool Configurator::Run(const std::function<void()>& operation) {
    // The port may have been given another clock (a test line) since the last operation.
    Timer1.SetClock(m_comm.Clock());
    Timer2.SetClock(m_comm.Clock());
    try {
        operation();
        return true;
    } catch (const Aborted&) {
        m_comm.SetOpen(false);
        return false;
    }
}

// --- event procedures ---------------------------------------------------------------

void Configurator::Option1_Click(int index) {
    m_comm.SetPortNumber(index + 1);
}

void Configurator::Command1_Click() {
    Dockwell_Diag();
}

void Configurator::Command3_Click(int listIndex) {
    m_view.LogClear();
    Add(text::kPleaseWait);
    Dockwell_Current_Baud.clear();
    if (listIndex < 0 || listIndex >= kRateCount) return;
    Add(Concat(text::kSettingTo, kRateTexts[listIndex]));
    // The slow rates have always earned one more reassurance.
    if (kRates[listIndex] == 1200 || kRates[listIndex] == 2400) Add(text::kPleaseWait);
    Set_Dockwell_Baud_Rate(kRates[listIndex]);
}

// --- procedures ---------------------------------------------------------------------

void Configurator::Delay_100ms() {
    Timer1.SetEnabled(true);
    while (Timer1.Enabled()) DoEvents(Timer1.Remaining());
}

void Configurator::Send_Esc_Sequence(std::string_view escString) {
    m_comm.Send(std::string_view(&kEsc, 1));
    for (char c : escString) {
        Delay_100ms();
        m_comm.Send(std::string_view(&c, 1));
    }
}

void Configurator::Get_Version() {
    Dockwell_Version.clear();
    Dockwell_Version_Cut = false;
    Send_Esc_Sequence("ZMTV");
    m_comm.SetInputLength(0);
    std::string reply;
    bool cut = false;
    Timer2.SetEnabled(true);
    while (Timer2.Enabled()) {
        DoEvents(Timer2.Remaining());
        if (m_comm.InCount() == 0) continue;
        // Taken in any case, so the port's queue does not hold the rest for the next query.
        const std::string more = m_comm.TakeInput();
        const std::size_t room = kMaxVersionReply - reply.size();
        reply.append(more, 0, room);
        cut = cut || more.size() > room;
    }
    Dockwell_Version = reply;
    Dockwell_Version_Cut = cut;
}

void Configurator::SetLineRate(std::string_view rate) {
    m_comm.SetLineSettings(Concat(rate, ",n,8,1"));
}

void Configurator::Dockwell_Diag() {
    Add(text::kStartingDiagnostic);
    Add(text::kInitializingCommPort);
    if (OpenPort()) {
        Dockwell_Current_Baud.clear();
        Add(text::kSearching);
        for (int rate : kSearchOrder) {
            const std::string rateText = std::to_string(rate);
            SetLineRate(rateText);
            Get_Version();
            if (const auto version = LegacyVersionIn(Dockwell_Version)) {
                Add(Concat(text::kCurrentlySetTo, rateText));
                Add(Concat(text::kVersion, ShownReply(*version)) +
                    (Dockwell_Version_Cut ? "..." : ""));
                Dockwell_Current_Baud = rateText;
                break;
            }
        }
        if (Dockwell_Current_Baud.empty()) {
            Add(text::kNotFound1);
            Add(text::kNotFound2);
            Add(text::kNotFound3);
        } else {
            Add(m_comm.DsrOn() ? text::kInserted : text::kNotInserted);
        }
    }
    Add(text::kDiagnosticComplete);
    ClosePort();
}

void Configurator::Set_Dockwell_Baud_Rate(int newBaudRate) {
    m_lastChangeConfirmed = false;
    Dockwell_Diag();
    if (Dockwell_Current_Baud.empty()) return;
    if (!OpenPort()) return;
    Add(text::kConfiguring);
    SetLineRate(Dockwell_Current_Baud);
    const int index = RateIndex(newBaudRate);
    if (index >= 0) {
        Add(Concat(text::kSettingTo, kRateTexts[index]));
        Send_Esc_Sequence(std::string("ZMTB") + static_cast<char>('2' + index));
        Dockwell_Current_Baud = kRateTexts[index];
    }
    // One pacing step before the port closes: closing discards what has not left yet (a
    // network serial server may still hold the command's last character), and the cradle
    // takes ESC as the start of the verifying query only after a pause on the line.
    Delay_100ms();
    ClosePort();
    SetLineRate(Dockwell_Current_Baud);
    if (!OpenPort()) return;
    Add(text::kVerifying);
    Get_Version();
    Set_Baud_Status = IsLegacyReply(Dockwell_Version);
    Add(Set_Baud_Status ? text::kSuccessful : text::kFailed);
    m_lastChangeConfirmed = Set_Baud_Status;
    ClosePort();
    Add(text::kConfigurationComplete);
}

bool Configurator::ProcessCommandLine(const std::vector<std::string>& tokens) {
    Set_Baud_Status = false;
    Dockwell_Current_Baud.clear();
    std::vector<std::string> switches;
    std::transform(tokens.begin(), tokens.end(), std::back_inserter(switches), CanonicalSwitch);

    // The last port switch decides, as the last one always did. A port that names nothing
    // usable (any of them) is logged and stops the run: searching on the port that happens to be
    // selected would re-rate some other cradle while the caller's transfers go to this one.
    std::string portError;
    for (const std::string& s : switches) {
        const PortChoice port = PortSwitchValue(s);
        if (!port.isPortSwitch) continue;
        if (!port.error.empty()) {
            portError = port.error;
        } else if (m_keepDevice) {
            continue;
        } else if (port.number) {
            m_comm.SetDevice({});
            m_comm.SetPortNumber(port.number);
            m_view.SelectPortOption(port.number - 1);
        } else {
            m_comm.SetDevice(port.device);
            m_view.ShowPortDevice(port.device);
        }
    }
    const bool silent = std::any_of(switches.begin(), switches.end(), IsSilentSwitch);
    if (silent)
        m_view.ShowPleaseWait();
    else
        m_view.ShowMain();
    DoEvents();
    if (!portError.empty()) {
        // Closing the window then reports the refused run with its exit code.
        m_rateRequested = true;
        m_lastChangeConfirmed = false;
        Add(text::kUnableToInitialize);
        Add("    " + portError);
        m_view.UnloadPleaseWait();
        return false;
    }
    for (const std::string& s : switches) {
        const int index = RateSwitch(s);
        if (index < 0) continue;
        m_rateRequested = true;
        m_view.SelectRateIndex(index);
        DoEvents();
        Set_Dockwell_Baud_Rate(kRates[index]);
    }
    m_view.UnloadPleaseWait();
    return Set_Baud_Status && silent;
}

// --- the port ------------------------------------------------------------------------

bool Configurator::OpenPort() {
    if (m_comm.IsOpen()) return true;
    const platform::SysError e = m_comm.SetOpen(true);
    if (e == err::Success) return true;
    ReportOpenError(e);
    return false;
}

void Configurator::ClosePort() {
    if (m_comm.IsOpen()) m_comm.SetOpen(false);
}

void Configurator::ReportOpenError(platform::SysError error) {
    // The port number with a blank in front, as the number has always been shown; a
    // device given by name is shown by name.
    const std::string which =
        m_comm.Device().empty() ? std::to_string(m_comm.PortNumber()) : m_comm.Device();
    Add(Concat(text::kUnableToInitialize, " " + which));
    const std::string path = m_comm.DevicePath();
    if (error == err::AccessDenied && !sendra::IsNetworkPort(path)) {
        const std::string hint = platform::portPermissionHint(path);
        if (!hint.empty()) {
            std::size_t begin = 0;
            while (begin <= hint.size()) {
                const std::size_t end = std::min(hint.find('\n', begin), hint.size());
                Add("    " + hint.substr(begin, end - begin));
                begin = end + 1;
            }
            return;
        }
    }
    std::string reason = platform::errorText(error);
    if (reason.empty()) reason = "Error " + std::to_string(error) + ".";
    Add("    " + path + ": " + reason);
}

}  // namespace docktune
