#pragma once
// The Veltrix terminal behind the cradle. Its transfer engine is lrzsz, started once per
// transfer with its standard input and output on a socket pair (a pty would lose the last
// acknowledgement: lrzsz's receivers flush their tty right after sending it). Receiving, a
// batch (rb) or one X-Modem file (rx) is stored in the inbox; sending, the outbox goes out as
// one batch (sb), or in X-Modem one file per transfer (sx), in name order. When a transfer
// ends, the next one is started, so the terminal is always ready. Echo and off modes need no
// lrzsz.
//
// lrzsz's receivers invite the sender once and then only every 10 to 13 seconds; an
// invitation sent before the PC had its port open is lost, and the PC would wait long for
// the next. So while a receiving transfer has sent nothing but its invitation and heard
// nothing, the terminal repeats that invitation every 3 seconds, as a terminal's own
// receiver does.
//
// Thread safety: none; the simulator's event loop drives it.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/FileStatus.h"
#include "sim/TerminalSettings.h"

namespace sim {

class Terminal {
public:
    using Log = std::function<void(const std::string&)>;

    // Pause between the end of a transfer and the start of the next.
    static constexpr platform::Duration kRestartPause = std::chrono::milliseconds(100);
    // How often the exit of a transfer whose output has ended is looked for.
    static constexpr platform::Duration kExitPoll = std::chrono::milliseconds(5);
    static constexpr platform::Duration kInviteRepeat = std::chrono::seconds(3);
    // How often an empty outbox is looked at again.
    static constexpr platform::Duration kOutboxRecheck = std::chrono::seconds(1);

    Terminal(TerminalSettings settings, Log log);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const TerminalSettings& settings() const { return m_settings; }
    // A running transfer is ended; the new mode or protocol starts at the next tick().
    void setMode(TerminalMode mode);
    void setProtocol(TransferProtocol protocol);

    // --- event loop ---
    int fd() const;
    bool wantsRead() const;
    bool wantsWrite() const { return !m_out.empty() && fd() >= 0; }
    // What the terminal sent since the last call.
    std::vector<std::uint8_t> readSome(platform::Duration now);
    // Writes what waits for lrzsz as far as it takes it.
    void flush();
    // Bytes from the cradle; in echo mode they come straight back in `reply`.
    void deliver(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply);
    // Notices the end of a transfer and starts the next one when due; a repeated invitation
    // that is due is appended to `toCradle`.
    void tick(platform::Duration now, std::vector<std::uint8_t>& toCradle);
    std::optional<platform::Duration> nextDeadline(platform::Duration now) const;
    std::size_t queued() const { return m_out.size(); }
    // Ends the running transfer (SIGTERM, then SIGKILL after a second).
    void stop();

private:
    using Snapshot = std::map<std::string, platform::FileStatus>;

    bool needsLrzsz() const;
    void start(platform::Duration now);
    bool startReceive();
    bool startSend(platform::Duration now);
    bool launch(std::vector<std::string> argv, const std::string& workingDirectory);
    void finish(platform::Duration now);
    void reportStored(int status);
    void reportSent(int status);
    std::string nextXmodemName() const;
    void removeEmptyXmodemTarget();
    void watchInvitations(platform::Duration now, std::span<const std::uint8_t> sent);
    bool repeatingInvitation() const;
    static Snapshot snapshot(const std::string& dir);

    TerminalSettings m_settings;
    Log m_log;
    platform::ChildProcess m_child;
    std::string m_program;  // of the running transfer
    bool m_eof = false;
    std::optional<platform::Duration> m_startAt{platform::Duration::zero()};
    std::vector<std::uint8_t> m_out;
    Snapshot m_before;
    std::vector<std::string> m_sending;
    std::size_t m_xmodemNext = 0;
    std::string m_xmodemTarget;  // of the running X-Modem receive
    bool m_reportedEmptyOutbox = false;
    // Invitation watch of the running receiving transfer.
    std::optional<std::uint8_t> m_invitation;
    bool m_onlyInvited = true;
    bool m_heardFromPc = false;
    platform::Duration m_lastInvitation{};
};

}  // namespace sim
