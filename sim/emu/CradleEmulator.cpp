/*
 * Runs a simulated cradle as a state machine driven only by timed calls. Each input or setter
 * first calls advanceTo(), which pumps both UartWire directions and fires due timers until nothing
 * more is due, and only then applies its own input. Bytes from the PC travel through m_toCradle
 * and are decoded at the cradle's current rate one at a time. Legacy bytes then go through a
 * command parser, while other kinds pass them straight to the terminal buffer. Bytes from the
 * terminal go through m_toPc, or wait in a hold while a Legacy command or reply is pending. Line
 * changes and notable steps become events, which callers drain with the take methods.
 */
#include "sim/emu/CradleEmulator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace emu {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Matched against the command buffer at index size minus one, because the buffer's first entry is
// the ESC itself.
constexpr char kPrefix[] = "ZMT";
// These bit values are shared by m_reportedLines and the Lines event, and describe() reads them
// back with the same masks.
constexpr int kCtsBit = 0x10;
constexpr int kDsrBit = 0x20;

// Formats bytes as two-digit upper-case hex separated by single spaces, e.g. {0x42, 0x39} gives
// "42 39". buf holds a space, two digits and the terminator.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", b);
        s += buf;
    }
    return s;
}

// Any nonzero value counts as on, such as a masked CTS bit of 0x10.
std::string onOff(int v) {
    return v ? "on" : "off";
}

}  // namespace

// Reads value, detail and text per event type, matching how CradleEmulator calls emit() for that
// type.
std::string describe(const CradleEvent& e) {
    using T = CradleEvent::Type;
    switch (e.type) {
        case T::VersionQuery:
            return "version query at " + std::to_string(e.value) + " answered \"" + e.text + "\"";
        case T::RateCommand:
            return "rate command " + e.text + ": now at " + std::to_string(e.value);
        case T::RateIgnored:
            return "rate command " + e.text + " ignored (switch on fixed), stays at " +
                   std::to_string(e.value);
        case T::BadCommand:
            return "unknown command after prefix: " + e.text;
        case T::IrProgrammed:
            return "IR adapter programmed with " + std::to_string(e.detail) +
                   " RTS pulses: " + std::to_string(e.value);
        case T::IrBadProgram:
            return "IR adapter: " + std::to_string(e.detail) +
                   " RTS pulses program no rate, stays at 9600";
        case T::IrPower:
            return "IR adapter power " + onOff(e.value);
        case T::Lines:
            // value carries both line bits, so each is masked out separately.
            return "CTS " + onOff(e.value & kCtsBit) + ", DSR " + onOff(e.value & kDsrBit);
        case T::Docking:
            return e.value ? "terminal docked" : "terminal undocked";
        case T::PcRate:
            return "PC rate " + std::to_string(e.value);
        case T::CableBroken:
            return e.value ? "cable broken (CTS wire)" : "cable mended";
    }
    // Reached only for a Type value outside the enumerators.
    return "?";
}

CradleEmulator::CradleEmulator(CradleConfig config, Duration start)
    : m_config(std::move(config)), m_now(start) {
    // A fixed switch pins the Legacy cradle to 9600 whatever rate the configuration names.
    m_legacyRate = m_config.fixedSwitch ? 9600 : m_config.rate;
    // Records the starting CTS/DSR state in m_reportedLines so that later calls report only
    // changes. The Lines event this emits is discarded on the next line.
    updateLines();
    m_events.clear();
}

// --- PC side -------------------------------------------------------------------------

void CradleEmulator::fromPc(Duration t, std::span<const std::uint8_t> bytes) {
    // Timers and bytes due before t are handled first, so they are seen before these bytes.
    advanceTo(t);
    // With no cradle nothing listens, so the bytes are never put on the wire.
    if (m_config.kind == CradleKind::None || bytes.empty()) return;
    // The first byte from the PC ends IR rate programming, so the adapter's rate is fixed before
    // this byte is decoded.
    if (m_irProgramming) finishIrProgramming();
    // Byte by byte: at matching rates each one is heard at the time it was handed over.
    for (std::uint8_t b : bytes) {
        m_toCradle.send(t, b, m_pcRate);
        // Pumping after each send lets a Legacy rate command carried by one byte change how the
        // following byte is decoded.
        pump();
    }
    updateLines();
}

void CradleEmulator::setPcRate(Duration t, int rate) {
    advanceTo(t);
    // An unchanged rate records no PcRate event.
    if (rate == m_pcRate) return;
    m_pcRate = rate;
    emit(CradleEvent::Type::PcRate, rate);
}

void CradleEmulator::setDtr(Duration t, bool on) {
    advanceTo(t);
    // Passing the old DTR with the current RTS lets onIrLines() tell which line changed and
    // whether the adapter had power before.
    bool oldDtr = m_dtr;
    m_dtr = on;
    if (m_config.kind == CradleKind::IrAdapter) onIrLines(t, oldDtr, m_rts);
    updateLines();
}

void CradleEmulator::setRts(Duration t, bool on) {
    advanceTo(t);
    bool oldRts = m_rts;
    m_rts = on;
    if (m_config.kind == CradleKind::IrAdapter) onIrLines(t, m_dtr, oldRts);
    updateLines();
}

std::vector<std::uint8_t> CradleEmulator::takeForPc() {
    // Hands over the buffer and empties it, so a second call without new traffic returns nothing.
    return std::exchange(m_forPc, {});
}

bool CradleEmulator::cts() const {
    // A broken cable forces CTS off for every kind, while DSR is left alone.
    if (m_config.brokenCable) return false;
    switch (m_config.kind) {
        case CradleKind::None:
            return false;
        case CradleKind::Legacy:
            return true;
        case CradleKind::FixedRate:
            return m_config.docked;
        case CradleKind::IrAdapter:
            return irPowered();
    }
    return false;
}

bool CradleEmulator::dsr() const {
    switch (m_config.kind) {
        case CradleKind::None:
            return false;
        case CradleKind::IrAdapter:
            return m_config.docked && irPowered();
        default:
            return m_config.docked;
    }
}

// --- terminal side ---------------------------------------------------------------------

void CradleEmulator::fromTerminal(Duration t, std::span<const std::uint8_t> bytes) {
    advanceTo(t);
    // Bytes are lost outright when the terminal is undocked or the cradle has no rate, meaning no
    // cradle or an unpowered IR adapter.
    if (!m_config.docked || cradleRate() == 0) return;
    for (std::uint8_t b : bytes) {
        // A Legacy cradle busy with a command or a pending reply keeps terminal bytes back;
        // releaseTerminalHold() sends them later.
        if (holdingTerminal())
            m_heldFromTerminal.push_back(b);
        else
            toPc(t, b);
    }
    pump();
}

std::vector<std::uint8_t> CradleEmulator::takeForTerminal() {
    return std::exchange(m_forTerminal, {});
}

void CradleEmulator::setDocked(Duration t, bool docked) {
    advanceTo(t);
    if (docked == m_config.docked) return;
    m_config.docked = docked;
    // Undocking discards what was waiting for the terminal and any terminal bytes still held back.
    if (!docked) {
        m_forTerminal.clear();
        m_heldFromTerminal.clear();
    }
    emit(CradleEvent::Type::Docking, docked ? 1 : 0);
    updateLines();
}

// --- the cradle ------------------------------------------------------------------------

int CradleEmulator::cradleRate() const {
    switch (m_config.kind) {
        case CradleKind::None:
            return 0;
        case CradleKind::Legacy:
            return m_legacyRate;
        case CradleKind::FixedRate:
            return m_config.rate;
        case CradleKind::IrAdapter:
            return irPowered() ? m_irRate : 0;
    }
    return 0;
}

void CradleEmulator::setBrokenCable(Duration t, bool broken) {
    advanceTo(t);
    if (broken == m_config.brokenCable) return;
    m_config.brokenCable = broken;
    emit(CradleEvent::Type::CableBroken, broken ? 1 : 0);
    updateLines();
}

// --- data paths ------------------------------------------------------------------------

void CradleEmulator::pump() {
    std::vector<TimedByte> got;
    // One byte at a time: a rate command changes how the next byte is heard.
    for (;;) {
        got.clear();
        // The rate is read again on every pass, so a rate set while handling one byte applies to
        // the next byte.
        m_toCradle.receive(m_now, cradleRate(), got, 1);
        if (got.empty()) break;
        onCradleByte(got.front());
    }
    got.clear();
    // The PC direction is drained after the cradle's input, so bytes produced just now can reach
    // the PC buffer in the same pump.
    m_toPc.receive(m_now, m_pcRate, got);
    for (const TimedByte& b : got) m_forPc.push_back(b.value);
}

void CradleEmulator::onCradleByte(const TimedByte& byte) {
    // Only Legacy parses commands; FixedRate and IrAdapter hand every decoded byte to the
    // terminal.
    if (m_config.kind == CradleKind::Legacy) {
        onLegacyByte(byte);
        return;
    }
    if (m_irProgramming) finishIrProgramming();
    toTerminal(byte.value);
}

void CradleEmulator::toTerminal(std::uint8_t b) {
    // Bytes for an undocked terminal are dropped.
    if (m_config.docked) m_forTerminal.push_back(b);
}

void CradleEmulator::toPc(Duration t, std::uint8_t b) {
    // Sent at the cradle's current rate, so a PC listening at another rate receives garbled bytes.
    m_toPc.send(t, b, cradleRate());
}

// --- Legacy Dockwell -------------------------------------------------------------------

void CradleEmulator::onLegacyByte(const TimedByte& byte) {
    const std::uint8_t b = byte.value;
    // A command whose previous byte lies more than kMaxCommandGap back is given up before this
    // byte is parsed. fireTimers() does the same when no byte comes.
    if (m_command != Command::Idle && m_lastFromPc && byte.time - *m_lastFromPc > kMaxCommandGap)
        abandonCommand();
    // The very first byte counts as preceded by silence. Otherwise the gap must be at least
    // kGuardTime: 60 ms qualifies, 40 ms does not.
    const bool quietBefore = !m_lastFromPc || byte.time - *m_lastFromPc >= kGuardTime;
    // Every PC byte, whether data or command, restarts both the guard and the gap measurement.
    m_lastFromPc = byte.time;

    switch (m_command) {
        case Command::Idle:
            // While a version reply is pending an ESC is treated as data, so no new command can
            // start.
            if (b == kEsc && quietBefore && !m_replyAt) {
                m_command = Command::Prefix;
                m_commandBytes.assign(1, b);
            } else {
                toTerminal(b);
            }
            return;
        case Command::Prefix:
            if (b != static_cast<std::uint8_t>(kPrefix[m_commandBytes.size() - 1])) {
                abandonCommand();
                // The mismatched byte follows the flushed prefix bytes, which keeps the terminal's
                // byte order intact.
                toTerminal(b);
                return;
            }
            m_commandBytes.push_back(b);
            // ESC plus the three prefix characters make four bytes, and the next byte is the
            // command letter.
            if (m_commandBytes.size() == 4) m_command = Command::Letter;
            return;
        case Command::Letter:
            if (b == 'V') {
                // endCommand() returns to Idle, but the hold continues while m_replyAt is set.
                m_replyAt = byte.time + kReplyDelay;
                endCommand();
            } else if (b == 'B') {
                m_command = Command::RateCode;
            } else {
                // Unknown letters are swallowed and never reach the terminal.
                emit(CradleEvent::Type::BadCommand, 0, 0, hex({b}));
                endCommand();
            }
            return;
        case Command::RateCode: {
            const std::string text{'B', static_cast<char>(b)};
            const int rate = legacyRateForCode(static_cast<char>(b));
            // The switch is checked first, so even a code with no rate is reported as ignored
            // rather than bad.
            if (m_config.fixedSwitch) {
                emit(CradleEvent::Type::RateIgnored, m_legacyRate, 0, text);
            } else if (rate == 0) {
                emit(CradleEvent::Type::BadCommand, 0, 0, hex({'B', b}));
            } else {
                // The new rate applies to the next byte pump() decodes.
                m_legacyRate = rate;
                emit(CradleEvent::Type::RateCommand, rate, 0, text);
            }
            endCommand();
            return;
        }
    }
}

void CradleEmulator::abandonCommand() {
    // The prefix was data after all: the terminal gets it.
    for (std::uint8_t b : m_commandBytes) toTerminal(b);
    endCommand();
}

void CradleEmulator::endCommand() {
    m_command = Command::Idle;
    m_commandBytes.clear();
    // This does nothing while a version reply is still pending, because holdingTerminal() stays
    // true.
    releaseTerminalHold();
}

void CradleEmulator::sendReply() {
    // Reply bytes are stamped with the scheduled time, not with the clock at which advanceTo()
    // happened to fire the timer.
    const Duration at = *m_replyAt;
    m_replyAt.reset();
    for (char c : m_config.versionText) toPc(at, static_cast<std::uint8_t>(c));
    emit(CradleEvent::Type::VersionQuery, m_legacyRate, 0, m_config.versionText);
    // Held terminal bytes are released only now, so they queue behind the reply.
    releaseTerminalHold();
}

bool CradleEmulator::holdingTerminal() const {
    // Only Legacy ever holds; every other kind passes terminal bytes on at once.
    return m_config.kind == CradleKind::Legacy && (m_command != Command::Idle || m_replyAt);
}

void CradleEmulator::releaseTerminalHold() {
    if (holdingTerminal() || m_heldFromTerminal.empty()) return;
    // Released bytes carry the current clock, not the times they came from the terminal.
    for (std::uint8_t b : m_heldFromTerminal) toPc(m_now, b);
    m_heldFromTerminal.clear();
}

// --- IR adapter ------------------------------------------------------------------------

void CradleEmulator::onIrLines(Duration t, bool oldDtr, bool oldRts) {
    const bool wasPowered = oldDtr || oldRts;
    // Any power change, on or off, resets the adapter to 9600, abandons programming and discards
    // bytes still on their way to it.
    if (wasPowered != irPowered()) {
        m_irRate = 9600;
        m_irProgramming = false;
        m_toCradle.clear();
        emit(CradleEvent::Type::IrPower, irPowered() ? 1 : 0);
    }
    // Edges count only while the adapter was and still is powered, so a DTR low-high pulse works
    // only while RTS keeps the power on.
    if (!irPowered() || !wasPowered) return;
    if (!oldDtr && m_dtr) {
        m_irProgramming = true;
        m_irPulses = 0;
        m_irRate = irRateForPulses(0);
        m_irLastEdge = t;
    } else if (m_irProgramming && !oldRts && m_rts) {
        ++m_irPulses;
        // A pulse count with no rate leaves the previous rate in place; finishIrProgramming()
        // later falls back to 9600.
        if (int rate = irRateForPulses(m_irPulses)) m_irRate = rate;
        // Each edge restarts the kIrProgramQuiet wait after which programming ends.
        m_irLastEdge = t;
    }
}

void CradleEmulator::finishIrProgramming() {
    m_irProgramming = false;
    if (irRateForPulses(m_irPulses) == 0) {
        m_irRate = 9600;
        emit(CradleEvent::Type::IrBadProgram, 0, m_irPulses);
    } else {
        emit(CradleEvent::Type::IrProgrammed, m_irRate, m_irPulses);
    }
}

// --- time and reporting ----------------------------------------------------------------

std::optional<Duration> CradleEmulator::nextTimer() const {
    // Picks the earliest of the version reply, the command gap time-out and the end of IR
    // programming.
    std::optional<Duration> next;
    auto consider = [&](Duration t) {
        if (!next || t < *next) next = t;
    };
    if (m_replyAt) consider(*m_replyAt);
    if (m_command != Command::Idle && m_lastFromPc) consider(*m_lastFromPc + kMaxCommandGap);
    if (m_irProgramming) consider(m_irLastEdge + kIrProgramQuiet);
    return next;
}

void CradleEmulator::fireTimers() {
    if (m_replyAt && *m_replyAt <= m_now) sendReply();
    if (m_command != Command::Idle && m_lastFromPc && *m_lastFromPc + kMaxCommandGap <= m_now)
        abandonCommand();
    if (m_irProgramming && m_irLastEdge + kIrProgramQuiet <= m_now) finishIrProgramming();
}

void CradleEmulator::advanceTo(Duration t) {
    // The clock never goes backwards; an earlier t only processes what is due now.
    m_now = std::max(m_now, t);
    // Loops because a fired timer can put bytes on a wire or change the rate. The next pump must
    // handle that before the timers are checked again.
    for (;;) {
        pump();
        std::optional<Duration> due = nextTimer();
        if (!due || *due > m_now) break;
        fireTimers();
    }
    updateLines();
}

std::optional<Duration> CradleEmulator::nextDeadline() const {
    // Adds the wires' next decode times at the current rates, so an event loop also wakes for
    // bytes still in flight.
    std::optional<Duration> next = nextTimer();
    auto consider = [&](std::optional<Duration> t) {
        if (t && (!next || *t < *next)) next = t;
    };
    consider(m_toCradle.nextDecodeTime(cradleRate()));
    consider(m_toPc.nextDecodeTime(m_pcRate));
    return next;
}

void CradleEmulator::updateLines() {
    const int lines = (cts() ? kCtsBit : 0) | (dsr() ? kDsrBit : 0);
    // m_reportedLines starts at -1, which no bit combination equals, so the first call always
    // records the state.
    if (lines == m_reportedLines) return;
    m_reportedLines = lines;
    emit(CradleEvent::Type::Lines, lines);
}

void CradleEmulator::emit(CradleEvent::Type type, int value, int detail, std::string text) {
    // Events are stamped with the cradle's clock, which may be later than the t a caller passed.
    m_events.push_back({m_now, type, value, detail, std::move(text)});
}

std::vector<CradleEvent> CradleEmulator::takeEvents() {
    return std::exchange(m_events, {});
}

}  // namespace emu
