#pragma once
// The procedures of the main form: the dialogue with a Legacy Dockwell (search, version,
// rate change), the buttons' actions and the command line. They talk to the port through
// the communication control and pace themselves with the form's two timers on the port's
// clock, so on the in-memory line's virtual clock a full search costs no real time.
//
// Pacing, as the cradle has always been driven by this program: ESC at once, then 100 ms
// before each further character; a version reply is whatever arrives within one second;
// rates are tried in the order 38400, 9600, 57600, 1200, 2400, 4800, 19200, 115200, so a
// search of all eight takes about 11 seconds.
//
// Threads: the procedures run on one thread (the forms' worker); RequestAbort() may be
// called from any thread and makes the running operation end at its next wait.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docktune/core/CommControl.h"
#include "docktune/core/FormTimer.h"
#include "docktune/core/FormView.h"

namespace docktune {

// The cradle's own answer in what arrived after a version query, or nothing when there is
// none. A terminal in the cradle that waits to receive keeps sending its invitation (NAK,
// 'C', 'G') and, when it gives up, its cancel (CAN, backspaces); those bytes reach the port
// before and after the cradle's reply. Without them the answer must start with "V1" or
// "V2".
std::optional<std::string_view> LegacyVersionIn(std::string_view reply);
bool IsLegacyReply(std::string_view reply);

// The most of a version reply that is kept: a cradle's is a few characters, and a faulty
// network serial server could otherwise fill memory and the log within the reply window.
inline constexpr std::size_t kMaxVersionReply = 256;

// The reply as the log list and standard output show it: printable ASCII as it is, a
// backslash doubled, every other byte escaped (\r, \n, \t, \xNN), so that a reply cannot
// move a terminal's cursor or clear its screen.
std::string ShownReply(std::string_view reply);

class Configurator {
public:
    static constexpr platform::Duration kTimer1Interval = std::chrono::milliseconds(100);
    static constexpr platform::Duration kTimer2Interval = std::chrono::milliseconds(1000);

    Configurator(CommControl& comm, IFormView& view);

    // --- form-level variables ---
    std::string Dockwell_Current_Baud;  // the rate the cradle answered at; empty: none
    std::string Dockwell_Version;       // the last version reply, kMaxVersionReply at most
    bool Dockwell_Version_Cut = false;  // more came than Dockwell_Version keeps
    bool Set_Baud_Status = false;       // TRUE after a confirmed rate change

    FormTimer Timer1;  // 100 ms: pacing of the command characters
    FormTimer Timer2;  // 1000 ms: the reply window of a version query

    // --- event procedures ---
    void Option1_Click(int index);
    void Command1_Click();
    void Command3_Click(int listIndex);

    // --- procedures ---
    void Delay_100ms();
    void Send_Esc_Sequence(std::string_view escString);
    void Get_Version();
    void Dockwell_Diag();
    void Set_Dockwell_Baud_Rate(int newBaudRate);
    // Runs the tokens of ParseCommandLine; true when the program is to end now (a silent
    // run whose rate change was confirmed).
    bool ProcessCommandLine(const std::vector<std::string>& tokens);

    // Runs one of the procedures above as an operation of its own: an abort ends it at its
    // next wait with the port closed. false when it was aborted.
    bool Run(const std::function<void()>& operation);
    void RequestAbort() { m_abort = true; }
    // A device given with --port stays, whatever port the command line's switches name
    // (they are still checked); a port button chosen by hand ends that.
    void KeepDevice(bool keep) { m_keepDevice = keep; }
    // Before a new operation; from the thread that starts it.
    void ResetAbort() { m_abort = false; }

    // The exit code when the window is closed: 1 when the command line asked for a rate
    // change (or named a port it could not use) and the last rate change was not
    // confirmed, else 0.
    int ExitCodeOnClose() const { return m_rateRequested && !m_lastChangeConfirmed ? 1 : 0; }

private:
    struct Aborted {};

    void Add(std::string_view line);
    // Lets the windows catch up, ends the operation on an abort, and lets at most `wait`
    // (never more than one dispatch step) pass on the port's clock.
    void DoEvents(platform::Duration wait = platform::Duration::zero());
    // Opens the port when it is closed; on failure adds the "Unable to Initialize" line
    // with the reason and returns false.
    bool OpenPort();
    void ClosePort();
    void ReportOpenError(platform::SysError error);
    void SetLineRate(std::string_view rate);

    CommControl& m_comm;
    IFormView& m_view;
    std::atomic<bool> m_abort{false};
    bool m_rateRequested = false;
    bool m_lastChangeConfirmed = false;
    bool m_keepDevice = false;
};

}  // namespace docktune
