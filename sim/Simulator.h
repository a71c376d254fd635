#pragma once
// veltrix-sim's event loop: the PC side (a pseudo-terminal and an RFC 2217 server on the
// loopback interface), the line model, the cradle emulator, the terminal behind it, the
// control inputs and the event log, all driven from one thread on the system clock.
//
// The rate the PC set on the pseudo-terminal is read from the pty's line settings (through
// the master, which reads the slave's): right before every read of the PC's bytes, so that
// a rate set before writing is in force for those bytes, and every 20 ms otherwise. A pty
// has no modem lines; DTR and RTS count as on there, and CTS and DSR reach the PC only over
// RFC 2217.
//
// Thread safety: none; run() owns the thread it runs on.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/LocalServer.h"
#include "platform/Pty.h"
#include "platform/StreamFd.h"
#include "platform/TcpSocket.h"
#include "sim/EventLog.h"
#include "sim/Rfc2217Session.h"
#include "sim/SimOptions.h"
#include "sim/Terminal.h"
#include "sim/emu/CradleEmulator.h"
#include "sim/emu/LineModel.h"

namespace platform {
class Poller;
}

namespace sim {

class Simulator {
public:
    // Bytes from the PC that may be on their way before the PC is made to wait.
    static constexpr std::size_t kMaxInFlight = 4096;
    // Bytes towards the PC that may wait before the terminal is made to wait.
    static constexpr std::size_t kMaxTowardsPc = 16384;
    // Bytes the pty may hold for a PC that does not read before they are dropped.
    static constexpr std::size_t kMaxPtyBacklog = 65536;
    static constexpr platform::Duration kRateCheck = std::chrono::milliseconds(20);
    // A burst on the line is handed on in pieces of at most this span, as a UART's receive
    // FIFO passes it on, rather than with a wake-up for every byte; the last byte of a
    // burst, the one a turn-around waits for, is handed on at its own time.
    static constexpr platform::Duration kHandOverSpan = std::chrono::milliseconds(1);

    explicit Simulator(SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the log, the PC side and the control inputs, and prints to `out` where they
    // are ("pty: /dev/pts/N", "link: PATH", "rfc2217: rfc2217://127.0.0.1:PORT",
    // "control: PATH", then "ready"). False with the reason in `error`.
    bool start(std::FILE* out, std::string& error);
    // Runs until "quit" or SIGINT/SIGTERM/SIGHUP; returns the exit code.
    int run();

private:
    struct RfcClient {
        platform::TcpSocket socket;
        Rfc2217Session session;
        Rfc2217Session::Bytes out;
        std::vector<std::uint8_t> suspended;  // data held while the client asked us to
        bool hardwareFlow = false;
    };
    struct ControlClient {
        platform::StreamFd socket;
        std::string in;
        std::string out;
        bool closed = false;
    };
    struct Slots;

    platform::Duration now() const;
    bool startPty(std::FILE* out, std::string& error);
    bool publishPty(std::string& error);
    bool startRfc2217(std::FILE* out, std::string& error);
    void shutdown();

    platform::Duration timeout(platform::Duration now) const;
    void handle(const platform::Poller& poller, const Slots& slots);
    void step(platform::Duration now);

    // PC side
    void checkPtyRate(platform::Duration now);
    void readPty();
    void acceptRfc();
    void readRfc();
    void applyRfcRequests(Rfc2217Session::Requests& requests);
    void dropRfc(const std::string& why);
    void fromPc(const std::vector<std::uint8_t>& bytes);
    void setPcRate(platform::Duration now, int rate, const char* via);
    void towardsPc(const std::vector<emu::TimedByte>& bytes);
    void updateModemLines(platform::Duration now);
    void flushPc();
    bool pcBacklogged() const;
    std::size_t inFlightFromPc() const;

    // control
    void acceptControl();
    void readControl(ControlClient& client);
    void readStdin();
    std::string onControlLine(const std::string& line);
    std::string statusLine() const;
    void changeFaults(const emu::LineFaults& faults);

    void logCradleEvents();
    void logLineNotes();
    void log(std::string_view source, const std::string& text);

    SimOptions m_options;
    platform::Duration m_origin;
    EventLog m_log;
    emu::CradleEmulator m_cradle;
    emu::LineModel m_line;
    Terminal m_terminal;

    platform::Pty m_pty;
    std::vector<std::uint8_t> m_ptyOut;
    std::size_t m_ptyDropped = 0;
    platform::Duration m_nextRateCheck{};
    std::uint32_t m_ptyRate = 0;
    std::string m_linkTarget;
    bool m_deviceFileWritten = false;

    platform::TcpListener m_rfcServer;
    std::optional<RfcClient> m_rfc;
    std::vector<std::uint8_t> m_heldForCts;

    platform::LocalServer m_controlServer;
    std::vector<ControlClient> m_controls;
    std::string m_stdinBuffer;
    bool m_stdinOpen = false;
    std::FILE* m_out = stdout;

    int m_terminationFd = -1;
    int m_modemLines = -1;
    bool m_started = false;
    bool m_quit = false;
};

}  // namespace sim
