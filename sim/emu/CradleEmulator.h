#pragma once
// A Dockwell cradle (or what else may sit at the end of the PC's cable) as a deterministic
// state machine, for the in-memory test line and for veltrix-sim. It has no I/O and no clock
// of its own: every input carries its time, time moves only through the calls, and the
// outputs are collected by the caller.
//
//   PC side        bytes from the PC (sent at the rate the PC set), the PC's rate, DTR, RTS
//                  -> bytes towards the PC (as a receiver at the PC's rate gets them), CTS, DSR
//   terminal side  bytes from the terminal -> bytes towards the terminal; docked or not
//
// The cradle listens and sends at its own rate (cradleRate()); bytes sent at another rate
// arrive garbled, in both directions, as on a real line. What the kinds do:
//
//   Legacy      listens at its current rate (9600 at power-on unless configured otherwise).
//               After at least 50 ms of silence from the PC, ESC followed by "ZMT" (at most
//               500 ms between characters) starts a command: "V" is answered with the
//               version text (3 ms later, at the cradle's rate); "B" followed by a code '2' to
//               '9' moves the cradle to 1200 ... 115200 baud at once. With the switch on
//               fixed it listens at 9600 only and ignores "B". Any other command is
//               swallowed. A prefix that breaks off is passed on to the terminal as data.
//               While a command is in progress the terminal's bytes are held back, so that
//               the reply reaches the PC on its own. CTS on (the cradle wants handshake).
//   FixedRate   passes data through at its configured rate; CTS on while a terminal is docked.
//   IrAdapter   powered while DTR or RTS is on; starts at 9600. A DTR pulse (low, then high)
//               resets it; each RTS pulse after that moves it on through 9600, 19200, 57600,
//               115200, 38400 (0 to 4 pulses). Programming ends with the first byte from the
//               PC or 250 ms after the last pulse; more than 4 pulses leave it at 9600. CTS
//               on while powered.
//   None        nothing answers, CTS and DSR off, bytes vanish.
//
// DSR is on while a terminal is docked (and, for the IR adapter, the adapter is powered).
// A broken cable keeps CTS off whatever the cradle does. An undocked terminal neither
// receives nor sends.
//
// Gluing it to a line: after every write of the PC call fromPc(now, bytes); after every
// change of the PC's rate, DTR or RTS the matching setter; before the PC looks at what came
// (and whenever the line's clock moves) advanceTo(now); then hand takeForPc() to the PC and
// apply cts()/dsr(). nextDeadline() tells an event loop when to call advanceTo() next.
//
// Thread safety: none; one owner drives it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/emu/CradleConfig.h"
#include "sim/emu/UartWire.h"

namespace emu {

struct CradleEvent {
    enum class Type {
        VersionQuery,  // value: cradle rate; text: the reply
        RateCommand,   // value: the new rate; text: the command ("B9")
        RateIgnored,   // fixed switch; value: the current rate; text: the command
        BadCommand,    // text: the command bytes after the prefix, hex
        IrProgrammed,  // value: the rate; detail: the pulse count
        IrBadProgram,  // detail: the pulse count; the adapter stays at 9600
        IrPower,       // value: 1 on, 0 off
        Lines,         // value: CTS (0x10) and DSR (0x20) bits as they are now
        Docking,       // value: 1 docked, 0 undocked
        PcRate,        // value: the rate the PC set
        CableBroken,   // value: 1 broken, 0 mended
    };
    Duration time{};
    Type type = Type::Lines;
    int value = 0;
    int detail = 0;
    std::string text;
};

// One line of text for logs ("version query at 19200 answered \"V2.10\"").
std::string describe(const CradleEvent& event);

class CradleEmulator {
public:
    static constexpr Duration kGuardTime = std::chrono::milliseconds(50);
    static constexpr Duration kMaxCommandGap = std::chrono::milliseconds(500);
    static constexpr Duration kReplyDelay = std::chrono::milliseconds(3);
    static constexpr Duration kIrProgramQuiet = std::chrono::milliseconds(250);

    // The PC starts at 9600 baud with DTR and RTS on (an open port).
    explicit CradleEmulator(CradleConfig config, Duration start = Duration::zero());

    // --- PC side ---------------------------------------------------------------------
    void fromPc(Duration t, std::span<const std::uint8_t> bytes);
    void setPcRate(Duration t, int rate);
    void setDtr(Duration t, bool on);
    void setRts(Duration t, bool on);
    // Bytes the PC has received since the last call.
    std::vector<std::uint8_t> takeForPc();
    bool cts() const;
    bool dsr() const;
    int pcRate() const { return m_pcRate; }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }

    // --- terminal side ---------------------------------------------------------------
    void fromTerminal(Duration t, std::span<const std::uint8_t> bytes);
    // Bytes the terminal has received since the last call.
    std::vector<std::uint8_t> takeForTerminal();
    void setDocked(Duration t, bool docked);
    bool docked() const { return m_config.docked; }

    // --- the cradle ------------------------------------------------------------------
    // The rate the cradle listens and sends at; 0 when nothing can receive (no cradle, IR
    // adapter without power).
    int cradleRate() const;
    void setBrokenCable(Duration t, bool broken);
    const CradleConfig& config() const { return m_config; }

    // --- time ------------------------------------------------------------------------
    // Moves the cradle's clock to t (never back) and runs what is due until then.
    void advanceTo(Duration t);
    Duration now() const { return m_now; }
    // When something will happen without further input (a reply, a time-out, a byte that
    // is still being sampled); nothing when the cradle waits for input only.
    std::optional<Duration> nextDeadline() const;

    // What happened since the last call, in order.
    std::vector<CradleEvent> takeEvents();

private:
    enum class Command { Idle, Prefix, Letter, RateCode };

    void pump();
    void onCradleByte(const TimedByte& byte);
    void onLegacyByte(const TimedByte& byte);
    void abandonCommand();
    void endCommand();
    void sendReply();
    void toTerminal(std::uint8_t b);
    void toPc(Duration t, std::uint8_t b);
    void releaseTerminalHold();
    bool holdingTerminal() const;

    bool irPowered() const { return m_dtr || m_rts; }
    void onIrLines(Duration t, bool oldDtr, bool oldRts);
    void finishIrProgramming();

    void updateLines();
    void emit(CradleEvent::Type type, int value = 0, int detail = 0, std::string text = {});
    std::optional<Duration> nextTimer() const;
    void fireTimers();

    CradleConfig m_config;
    Duration m_now{};
    int m_pcRate = 9600;
    bool m_dtr = true;
    bool m_rts = true;

    UartWire m_toCradle;
    UartWire m_toPc;
    std::vector<std::uint8_t> m_forPc;
    std::vector<std::uint8_t> m_forTerminal;

    // Legacy Dockwell
    int m_legacyRate = 9600;
    Command m_command = Command::Idle;
    std::vector<std::uint8_t> m_commandBytes;
    std::optional<Duration> m_lastFromPc;
    std::optional<Duration> m_replyAt;
    std::vector<std::uint8_t> m_heldFromTerminal;

    // IR adapter
    int m_irRate = 9600;
    bool m_irProgramming = false;
    int m_irPulses = 0;
    Duration m_irLastEdge{};

    int m_reportedLines = -1;
    std::vector<CradleEvent> m_events;
};

}  // namespace emu
