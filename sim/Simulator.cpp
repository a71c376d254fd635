/*
 * Runs one emulated cradle, a fault-injecting line model and a terminal, connected to a PC side
 * made of a pseudo-terminal and/or one RFC 2217 client, with control lines from socket clients and
 * standard input. start() opens and publishes the endpoints. run() then repeats step(), which
 * moves bytes PC → held buffer → line → cradle → terminal and back through cradle → line → PC
 * buffers, followed by a poll wait bounded by timeout() and handle() for whatever became ready.
 * Modem lines, the rate and faults are shared state that both control lines and RFC 2217 requests
 * change. shutdown() removes what start() published and closes everything.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Poller.h"
#include "platform/Signals.h"
#include "platform/TtyTermios.h"
#include "sim/ControlCommand.h"

namespace sim {

namespace fs = std::filesystem;
namespace r = sendra::rfc2217;
using platform::Duration;
using Request = Rfc2217Session::Request;

namespace {

// Slot index for a descriptor not added to the poller in this round.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Largest single read from the pty or the RFC 2217 socket, and the size of the stack buffer in
// readRfc.
constexpr std::size_t kChunk = 4096;
// Upper bound on one poll wait, used even when no deadline is pending.
constexpr Duration kMaxWait = std::chrono::seconds(1);

std::string onOff(bool on) {
    return on ? "on" : "off";
}

// Splits off each complete line and drops a trailing CR. An unfinished tail stays in buffer for
// the next read: "status\r\nda" yields {"status"} and leaves "da".
std::vector<std::string> takeLines(std::string& buffer) {
    std::vector<std::string> lines;
    std::size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        buffer.erase(0, nl + 1);
    }
    // A line without end that grows without bound is not a control line.
    if (buffer.size() > 4096) buffer.clear();
    return lines;
}

// Writes what the descriptor takes now and keeps the rest; false when the peer is gone.
template <typename Buffer>
bool writePending(int fd, Buffer& pending) {
    // An empty buffer makes no system call and counts as a live peer.
    if (pending.empty()) return true;
    const platform::IoResult r = platform::writeSome(
        fd, reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size());
    // Only the bytes actually written are removed, so a partial write keeps the rest in order for
    // the next call.
    if (r.ok())
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(r.count));
    // Would-block means the peer is still there but full. Any other failure reports the peer as
    // gone.
    return r.ok() || r.status == platform::IoResult::Status::WouldBlock;
}

// Writes to path + ".new" and renames it over path. Since rename replaces a file in one step, a
// reader sees either the previous file or the complete new content.
bool writeFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    const std::string tmp = path + ".new";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << content;
        if (!f) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) error = "cannot write " + path + ": " + ec.message();
    return !ec;
}

// Points `link` at `target`, replacing an older symlink but never any other file.
bool makeLink(const std::string& link, const std::string& target, std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(link, ec);
    // Something that exists and is not a symlink, such as a regular file or a directory, is never
    // replaced.
    if (fs::exists(st) && !fs::is_symlink(st)) {
        error = link + " exists and is not a symbolic link; it is left alone";
        return false;
    }
    const std::string tmp = link + ".new";
    // Clears a ".new" leftover from an earlier run; a failure here is overwritten by the next
    // call's error code.
    fs::remove(tmp, ec);
    fs::create_symlink(target, tmp, ec);
    // The rename replaces an older symlink in one step, so the link path never disappears between
    // two pty paths.
    if (!ec) fs::rename(tmp, link, ec);
    if (ec) error = "cannot make the link " + link + ": " + ec.message();
    return !ec;
}

}  // namespace

// Poller indices for one round, rebuilt on every loop. controls follows the order of m_controls as
// it was when the poll set was built.
struct Simulator::Slots {
    std::size_t termination = kNone, pty = kNone, rfcServer = kNone, rfc = kNone, terminal = kNone,
                controlServer = kNone, stdinSlot = kNone;
    std::vector<std::size_t> controls;
};

// The line model takes its initial rate from the cradle's PC rate, so pacing starts at the rate
// the cradle expects from the PC.
Simulator::Simulator(SimOptions options)
    : m_options(std::move(options)),
      m_origin(platform::systemClock().now()),
      m_cradle(m_options.cradle),
      m_line(m_options.seed),
      m_terminal(m_options.terminal, [this](const std::string& s) { log("terminal", s); }) {
    m_line.setFaults(m_options.faults);
    m_line.setPacing(m_options.pace);
    m_line.setLatency(std::chrono::milliseconds(m_options.latencyMs));
    m_line.setRate(m_cradle.pcRate());
    // Command-line scheduled faults are handed over once. Later faults come only from control
    // lines, as immediate windows.
    for (const emu::ScheduledFault& f : m_options.scheduledFaults) m_line.schedule(f);
}

// shutdown() may already have run at the end of run(); it clears its own flags, so calling it
// twice logs "stop" once and removes nothing twice.
Simulator::~Simulator() {
    shutdown();
}

// Every timestamp in the loop, the line model and the log is relative to construction.
Duration Simulator::now() const {
    return platform::systemClock().now() - m_origin;
}

// --- start and stop --------------------------------------------------------------------

bool Simulator::start(std::FILE* out, std::string& error) {
    // m_out is kept because readStdin writes control replies to it.
    m_out = out;
    // The event log is opened first so that everything after it can be logged.
    if (!m_options.eventLog.empty() && !m_log.open(m_options.eventLog, error)) return false;
    if (m_options.verbose) m_log.setEcho(stderr);
    for (const std::string& dir : {m_options.terminal.inbox, m_options.terminal.outbox}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            error = "cannot create " + dir + ": " + ec.message();
            return false;
        }
    }
    platform::ignoreBrokenPipe();
    // This descriptor becomes readable when a termination signal arrives, and run() polls it
    // alongside the I/O.
    m_terminationFd = platform::terminationFd();
    // A failure after this point leaves published files in place until shutdown(), which takes
    // back only what the flags record.
    if (m_options.pty && !startPty(out, error)) return false;
    if (m_options.rfc2217Port && !startRfc2217(out, error)) return false;
    if (!m_options.controlSocket.empty()) {
        if (platform::SysError e = m_controlServer.listen(m_options.controlSocket)) {
            error = "cannot listen on " + m_options.controlSocket + ": " + platform::errorText(e);
            return false;
        }
        std::fprintf(out, "control: %s\n", m_options.controlSocket.c_str());
    }
    m_stdinOpen = m_options.stdinControl;
    const emu::CradleConfig& c = m_options.cradle;
    log("sim",
        std::string("start: cradle ") + emu::cradleKindName(c.kind) + " at " +
            std::to_string(m_cradle.cradleRate()) + (c.fixedSwitch ? " (switch fixed)" : "") +
            (c.docked ? ", terminal docked" : ", no terminal") +
            (c.brokenCable ? ", cable broken" : "") + ", terminal " +
            modeName(m_options.terminal.mode) + " " + protocolName(m_options.terminal.protocol) +
            ", seed " + std::to_string(m_options.seed) + ", " + describeFaults(m_options.faults));
    // Set only after every endpoint is up, so shutdown() logs "stop" only for a start that
    // completed.
    m_started = true;
    // Flushed so that a process reading out sees the endpoint lines followed by "ready" at once.
    std::fprintf(out, "ready\n");
    std::fflush(out);
    return true;
}

bool Simulator::startPty(std::FILE* out, std::string& error) {
    if (platform::SysError e = m_pty.open(/*holdSlave=*/true)) {
        error = "cannot open a pseudo-terminal: " + platform::errorText(e);
        return false;
    }
    // A fresh port: 9600 baud, 8N1, raw. The simulator keeps the slave open, so the line
    // lives on while the PC closes and reopens it.
    platform::tty::LineFormat format;
    // The first checkPtyRate below reads the slave's rate back into m_ptyRate and the cradle.
    format.baud = 9600;
    platform::tty::apply(m_pty.masterFd(), format);
    std::fprintf(out, "pty: %s\n", m_pty.slavePath().c_str());
    // The pty path is printed before the device file or link is published, so a failure there
    // still shows the path on out.
    if (!publishPty(error)) return false;
    if (!m_options.ptyLink.empty()) std::fprintf(out, "link: %s\n", m_options.ptyLink.c_str());
    checkPtyRate(now());
    return true;
}

bool Simulator::publishPty(std::string& error) {
    if (!m_options.deviceFile.empty()) {
        if (!writeFileAtomically(m_options.deviceFile, m_pty.slavePath() + "\n", error))
            return false;
        // Set only after the file was written, so shutdown() never removes a file it did not
        // create.
        m_deviceFileWritten = true;
    }
    if (!m_options.ptyLink.empty()) {
        if (!makeLink(m_options.ptyLink, m_pty.slavePath(), error)) return false;
        // Remembered so shutdown() removes the link only while it still points at this pty.
        m_linkTarget = m_pty.slavePath();
    }
    return true;
}

bool Simulator::startRfc2217(std::FILE* out, std::string& error) {
    // Loopback only: the port carries no authentication.
    if (platform::SysError e = m_rfcServer.listen("127.0.0.1", *m_options.rfc2217Port)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(*m_options.rfc2217Port) + ": " +
                platform::errorText(e);
        return false;
    }
    // Prints the bound port, which is the only way to learn it when the option asked for port 0.
    std::fprintf(out, "rfc2217: rfc2217://127.0.0.1:%u\n", m_rfcServer.port());
    return true;
}

void Simulator::shutdown() {
    // Also after a start that failed half-way: what was published is taken back.
    if (m_started) log("sim", "stop");
    m_started = false;
    m_terminal.stop();
    std::error_code ec;
    // A link that another process has since pointed elsewhere is left in place.
    if (!m_linkTarget.empty() && fs::read_symlink(m_options.ptyLink, ec) == m_linkTarget)
        fs::remove(m_options.ptyLink, ec);
    m_linkTarget.clear();
    if (m_deviceFileWritten) fs::remove(m_options.deviceFile, ec);
    m_deviceFileWritten = false;
    m_rfc.reset();
    m_controls.clear();
    m_rfcServer.close();
    m_controlServer.close();
    m_pty.close();
}

// --- the loop --------------------------------------------------------------------------

int Simulator::run() {
    platform::preferPreciseWakeUps();
    platform::Poller poller;
    // step() runs before the poll set is built, so interest flags and the timeout reflect the
    // bytes and deadlines it just produced.
    while (!m_quit) {
        const Duration t = now();
        step(t);
        if (m_quit) break;
        poller.clear();
        Slots s;
        if (m_terminationFd >= 0) s.termination = poller.add(m_terminationFd, true);
        // Backpressure: the pty is read only while bytes in flight toward the cradle are below
        // kMaxInFlight, so excess PC data stays in the pty. Write interest exists only while
        // m_ptyOut has bytes.
        if (m_pty.isOpen())
            s.pty =
                poller.add(m_pty.masterFd(), inFlightFromPc() < kMaxInFlight, !m_ptyOut.empty());
        if (m_rfcServer.fd() >= 0) s.rfcServer = poller.add(m_rfcServer.fd(), true);
        if (m_rfc)
            s.rfc = poller.add(m_rfc->socket.fd(), inFlightFromPc() < kMaxInFlight,
                               !m_rfc->out.empty());
        // The terminal is read only when it asks for input and the PC side is not backlogged,
        // which holds terminal output back when the PC is not reading.
        if (m_terminal.fd() >= 0)
            s.terminal = poller.add(m_terminal.fd(), m_terminal.wantsRead() && !pcBacklogged(),
                                    m_terminal.wantsWrite());
        if (m_controlServer.listening()) s.controlServer = poller.add(m_controlServer.fd(), true);
        for (ControlClient& c : m_controls)
            s.controls.push_back(poller.add(c.socket.fd(), true, !c.out.empty()));
        // Descriptor 0 is standard input.
        if (m_stdinOpen) s.stdinSlot = poller.add(0, true);
        // A failed wait returns 1 without calling shutdown(); the destructor does that.
        if (platform::SysError e = poller.wait(timeout(t))) {
            log("sim", "waiting failed: " + platform::errorText(e));
            return 1;
        }
        handle(poller, s);
    }
    shutdown();
    return 0;
}

// Takes the earliest of the cradle, line, terminal and pty-rate deadlines and clamps the gap to
// the range 0 to kMaxWait. A deadline 30 ms ahead waits 30 ms, one already past waits 0, and none
// at all waits one second.
Duration Simulator::timeout(Duration t) const {
    std::optional<Duration> next;
    auto consider = [&](std::optional<Duration> d) {
        if (d && (!next || *d < *next)) next = d;
    };
    consider(m_cradle.nextDeadline());
    consider(m_line.nextEvent(t, kHandOverSpan));
    consider(m_terminal.nextDeadline(t));
    if (m_pty.isOpen()) consider(m_nextRateCheck);
    if (!next) return kMaxWait;
    return std::clamp(*next - t, Duration::zero(), kMaxWait);
}

void Simulator::handle(const platform::Poller& p, const Slots& s) {
    // The rest of this round is still handled; the loop ends at the next check of m_quit without
    // another step().
    if (p.readable(s.termination)) {
        log("sim", "signal " + std::to_string(platform::caughtTerminationSignal()));
        m_quit = true;
    }
    if (p.readable(s.pty)) readPty();
    // The old client's end first: a port closed and opened again at once brings both in one
    // wake-up, and the new client is no second one.
    if (m_rfc && p.readable(s.rfc)) readRfc();
    if (p.readable(s.rfcServer)) acceptRfc();
    if (p.readable(s.terminal)) {
        // Bytes the terminal sends go straight to the cradle; step() carries them on toward the
        // PC.
        const std::vector<std::uint8_t> bytes = m_terminal.readSome(now());
        if (!bytes.empty()) m_cradle.fromTerminal(now(), bytes);
    }
    if (p.writable(s.terminal)) m_terminal.flush();
    if (p.readable(s.controlServer)) acceptControl();
    // acceptControl above may have appended clients that have no slot yet, so the index is bounded
    // by both sizes.
    for (std::size_t i = 0; i < s.controls.size() && i < m_controls.size(); ++i)
        if (p.readable(s.controls[i]) || p.writable(s.controls[i])) readControl(m_controls[i]);
    // Closed clients are removed only after the loop, which keeps the indices in s.controls
    // aligned with m_controls while it runs.
    std::erase_if(m_controls, [](const ControlClient& c) { return c.closed; });
    if (p.readable(s.stdinSlot)) readStdin();
}

void Simulator::step(Duration t) {
    if (m_pty.isOpen() && t >= m_nextRateCheck) checkPtyRate(t);
    // A control line or a fault window may have changed CTS since the last step.
    updateModemLines(t);
    // Only an RFC 2217 client that asked for CTS flow control holds bytes back. With the pty
    // alone, held bytes always move on.
    const bool holdForCts = m_rfc && m_rfc->hardwareFlow && !(m_modemLines & r::modem::CTS);
    if (!holdForCts && !m_heldForCts.empty()) {
        m_line.push(emu::LineDir::ToCradle, t, m_heldForCts);
        m_heldForCts.clear();
    }
    for (const emu::TimedByte& b : m_line.take(emu::LineDir::ToCradle, t))
        m_cradle.fromPc(b.time, std::span(&b.value, 1));
    m_cradle.advanceTo(t);

    const std::vector<std::uint8_t> forTerminal = m_cradle.takeForTerminal();
    std::vector<std::uint8_t> fromTerminal;
    // The terminal can answer both while receiving and on its own timers, so both calls collect
    // into the same buffer before the cradle gets it.
    if (!forTerminal.empty()) m_terminal.deliver(forTerminal, fromTerminal);
    m_terminal.tick(t, fromTerminal);
    if (!fromTerminal.empty()) m_cradle.fromTerminal(t, fromTerminal);
    const std::vector<std::uint8_t> forPc = m_cradle.takeForPc();
    if (!forPc.empty()) m_line.push(emu::LineDir::ToPc, t, forPc);
    towardsPc(m_line.take(emu::LineDir::ToPc, t));

    // Called again because the cradle may have changed CTS or DSR during this step.
    updateModemLines(t);
    logCradleEvents();
    logLineNotes();
    m_terminal.flush();
    flushPc();
}

// --- PC side ---------------------------------------------------------------------------

void Simulator::checkPtyRate(Duration t) {
    // The next check is scheduled even when nothing changed. A rate of 0 reports nothing and is
    // ignored, as is an unchanged rate.
    m_nextRateCheck = t + kRateCheck;
    const std::uint32_t rate = m_pty.slaveBaud();
    if (rate == 0 || rate == m_ptyRate) return;
    m_ptyRate = rate;
    setPcRate(t, static_cast<int>(rate), "pty");
}

void Simulator::setPcRate(Duration t, int rate, const char* via) {
    // An unchanged rate does nothing and logs nothing.
    if (rate == m_cradle.pcRate()) return;
    m_cradle.setPcRate(t, rate);
    m_cradle.takeEvents();  // the log line below says it
    m_line.setRate(rate);
    log("pc", "rate " + std::to_string(rate) + " (" + via + ")");
}

// Counts bytes still queued in the line and bytes waiting for CTS.
std::size_t Simulator::inFlightFromPc() const {
    return m_line.pending(emu::LineDir::ToCradle) + m_heldForCts.size();
}

void Simulator::readPty() {
    const Duration t = now();
    // A rate set before the bytes were written must be in force for them.
    checkPtyRate(t);
    // The subtraction is clamped because RFC 2217 data enters through fromPc without this limit,
    // so the amount in flight can exceed kMaxInFlight.
    const std::size_t room = kMaxInFlight - std::min(kMaxInFlight, inFlightFromPc());
    if (room == 0) return;
    std::vector<std::uint8_t> buf(std::min(room, kChunk));
    const platform::IoResult res = platform::readSome(m_pty.masterFd(), buf.data(), buf.size());
    // A failed read, would-block included, is ignored and the pty stays open.
    if (!res.ok()) return;
    buf.resize(res.count);
    fromPc(buf);
}

void Simulator::fromPc(const std::vector<std::uint8_t>& bytes) {
    // step() passes them on to the line unless CTS flow control holds them.
    m_heldForCts.insert(m_heldForCts.end(), bytes.begin(), bytes.end());
}

void Simulator::acceptRfc() {
    platform::TcpSocket s;
    if (m_rfcServer.accept(s, Duration::zero()) != platform::err::Success) return;
    // The second connection is still accepted so it leaves the listen queue; it is logged and not
    // kept.
    if (m_rfc) {
        log("sim", "second RFC 2217 client turned away");
        return;
    }
    // A negative m_modemLines is reported to the client as no lines on.
    const std::uint8_t modem = m_modemLines < 0 ? 0 : static_cast<std::uint8_t>(m_modemLines);
    // The session opens at the cradle's current PC rate with the lines as the PC sees them now.
    m_rfc.emplace(RfcClient{std::move(s), Rfc2217Session(m_cradle.pcRate(), modem), {}, {}, false});
    // The opening bytes go out through flushPc in the next step.
    m_rfc->out = m_rfc->session.opening();
    log("sim", "RFC 2217 client connected");
}

void Simulator::readRfc() {
    std::uint8_t buf[kChunk];
    std::size_t got = 0;
    if (m_rfc->socket.receiveSome(buf, sizeof buf, got) != platform::err::Success) {
        dropRfc("disconnected");
        return;
    }
    // A successful receive of zero bytes has nothing to feed.
    if (got == 0) return;
    Rfc2217Session::Requests requests;
    m_rfc->session.feed(std::span(buf, got), requests, m_rfc->out);
    applyRfcRequests(requests);
    // Once the session is no longer suspended, bytes collected during the suspension are sent in
    // the order they arrived.
    if (m_rfc && !m_rfc->session.suspended() && !m_rfc->suspended.empty()) {
        m_rfc->session.appendData(m_rfc->out, m_rfc->suspended);
        m_rfc->suspended.clear();
    }
}

// Data goes through fromPc, so CTS flow control and the in-flight count apply. DTR and RTS are
// always applied but logged only when they change, and a break is only logged. Purge RX empties
// the line toward the PC and the cradle's pending output; purge TX empties the line toward the
// cradle and the held bytes.
void Simulator::applyRfcRequests(Rfc2217Session::Requests& requests) {
    const Duration t = now();
    for (Request& q : requests) {
        switch (q.kind) {
            case Request::Kind::Data:
                fromPc(q.data);
                break;
            case Request::Kind::Rate:
                setPcRate(t, q.value, "RFC 2217");
                break;
            case Request::Kind::Dtr:
                if (m_cradle.dtr() != (q.value != 0)) log("pc", "DTR " + onOff(q.value));
                m_cradle.setDtr(t, q.value != 0);
                break;
            case Request::Kind::Rts:
                if (m_cradle.rts() != (q.value != 0)) log("pc", "RTS " + onOff(q.value));
                m_cradle.setRts(t, q.value != 0);
                break;
            case Request::Kind::Break:
                log("pc", "break " + onOff(q.value));
                break;
            case Request::Kind::HardwareFlow:
                if (m_rfc->hardwareFlow != (q.value != 0))
                    log("pc", "CTS flow control " + onOff(q.value));
                m_rfc->hardwareFlow = q.value != 0;
                break;
            case Request::Kind::Purge:
                if (q.value & r::purge::RX) {
                    m_line.purge(emu::LineDir::ToPc);
                    m_cradle.takeForPc();
                }
                if (q.value & r::purge::TX) {
                    m_line.purge(emu::LineDir::ToCradle);
                    m_heldForCts.clear();
                }
                break;
            case Request::Kind::Note:
                log("pc", q.note);
                break;
        }
    }
}

// Held bytes are cleared because they belonged to the client that left.
void Simulator::dropRfc(const std::string& why) {
    log("sim", "RFC 2217 client " + why);
    m_rfc.reset();
    m_heldForCts.clear();
    // Without a client the lines are those of the pty: DTR and RTS on.
    const Duration t = now();
    if (!m_cradle.dtr()) m_cradle.setDtr(t, true);
    if (!m_cradle.rts()) m_cradle.setRts(t, true);
}

// The RFC 2217 client receives every byte, either into its suspended buffer or its output. The pty
// receives at most kMaxPtyBacklog bytes of backlog and the rest is counted as dropped. The first
// drop is logged once, and the total is logged when the backlog falls below half.
void Simulator::towardsPc(const std::vector<emu::TimedByte>& bytes) {
    if (bytes.empty()) return;
    std::vector<std::uint8_t> values;
    values.reserve(bytes.size());
    for (const emu::TimedByte& b : bytes) values.push_back(b.value);
    if (m_rfc && m_rfc->session.suspended())
        m_rfc->suspended.insert(m_rfc->suspended.end(), values.begin(), values.end());
    else if (m_rfc)
        m_rfc->session.appendData(m_rfc->out, values);
    if (!m_pty.isOpen()) return;
    const std::size_t room = kMaxPtyBacklog - std::min(kMaxPtyBacklog, m_ptyOut.size());
    const std::size_t take = std::min(room, values.size());
    m_ptyOut.insert(m_ptyOut.end(), values.begin(),
                    values.begin() + static_cast<std::ptrdiff_t>(take));
    if (take < values.size()) {
        if (m_ptyDropped == 0) log("sim", "nobody reads the pty; bytes for it are dropped");
        m_ptyDropped += values.size() - take;
    } else if (m_ptyDropped && m_ptyOut.size() < kMaxPtyBacklog / 2) {
        log("sim", std::to_string(m_ptyDropped) + " bytes for the pty were dropped");
        m_ptyDropped = 0;
    }
}

// With an RFC 2217 client only its buffers count; otherwise the pty backlog counts.
bool Simulator::pcBacklogged() const {
    std::size_t waiting = m_line.pending(emu::LineDir::ToPc);
    // With an RFC 2217 client as the PC, an unread pty must not hold the terminal up.
    waiting += m_rfc ? m_rfc->out.size() + m_rfc->suspended.size() : m_ptyOut.size();
    return waiting >= kMaxTowardsPc;
}

// The lines the PC sees are the cradle's lines with the line model's forced-off windows applied.
// The log and the client hear about them only when the pair changes.
void Simulator::updateModemLines(Duration t) {
    const bool cts = m_cradle.cts() && !m_line.ctsForcedOff(t);
    const bool dsr = m_cradle.dsr() && !m_line.dsrForcedOff(t);
    const int lines = (cts ? r::modem::CTS : 0) | (dsr ? r::modem::DSR : 0);
    if (lines == m_modemLines) return;
    m_modemLines = lines;
    log("line", "CTS " + onOff(cts) + ", DSR " + onOff(dsr));
    if (m_rfc) m_rfc->session.setModemState(static_cast<std::uint8_t>(lines), m_rfc->out);
}

void Simulator::flushPc() {
    // A pty write failure is ignored and the pty stays, while a failed RFC 2217 peer is dropped.
    if (m_pty.isOpen()) writePending(m_pty.masterFd(), m_ptyOut);
    if (m_rfc && !writePending(m_rfc->socket.fd(), m_rfc->out)) dropRfc("gone");
}

// --- control ---------------------------------------------------------------------------

void Simulator::acceptControl() {
    platform::StreamFd s = m_controlServer.accept();
    // A failed accept leaves the client list unchanged.
    if (s.valid()) m_controls.push_back(ControlClient{std::move(s), {}, {}, false});
}

// Called for readable and writable alike, so it also sends pending replies. Each complete line
// gets one reply followed by a newline.
void Simulator::readControl(ControlClient& c) {
    char buf[1024];
    const platform::IoResult res =
        c.socket.readSome(reinterpret_cast<std::uint8_t*>(buf), sizeof buf);
    if (res.ok()) {
        c.in.append(buf, res.count);
        for (const std::string& line : takeLines(c.in)) {
            const std::string reply = onControlLine(line);
            if (!reply.empty()) c.out += reply + "\n";
        }
    } else if (res.status != platform::IoResult::Status::WouldBlock) {
        c.closed = true;
    }
    if (!writePending(c.socket.fd(), c.out)) c.closed = true;
}

void Simulator::readStdin() {
    char buf[1024];
    const platform::IoResult res =
        platform::readSome(0, reinterpret_cast<std::uint8_t*>(buf), sizeof buf);
    // Any failure other than would-block stops polling standard input for the rest of the run.
    if (!res.ok()) {
        if (res.status != platform::IoResult::Status::WouldBlock) m_stdinOpen = false;
        return;
    }
    m_stdinBuffer.append(buf, res.count);
    for (const std::string& line : takeLines(m_stdinBuffer)) {
        const std::string reply = onControlLine(line);
        if (!reply.empty()) std::fprintf(m_out, "%s\n", reply.c_str());
    }
    std::fflush(m_out);
}

std::string Simulator::onControlLine(const std::string& line) {
    // Lines with only spaces or tabs get no reply and are not logged.
    if (line.find_first_not_of(" \t") == std::string::npos) return {};
    const ParsedCommand parsed = parseControlLine(line);
    // A rejected line is answered but not logged.
    if (!parsed.error.empty()) return "error: " + parsed.error;
    log("control", line);
    const ControlCommand& c = parsed.command;
    const Duration t = now();
    // The fault commands edit a copy. The comparison at the end applies and logs it only when a
    // field actually changed.
    emu::LineFaults faults = m_line.faults();
    using K = ControlCommand::Kind;
    switch (c.kind) {
        case K::Dock:
        case K::Undock:
            m_cradle.setDocked(t, c.kind == K::Dock);
            break;
        case K::Mode:
            m_terminal.setMode(c.mode);
            break;
        case K::Protocol:
            m_terminal.setProtocol(c.protocol);
            break;
        case K::Cable:
            m_cradle.setBrokenCable(t, c.flag);
            break;
        case K::Pace:
            m_line.setPacing(c.flag);
            break;
        case K::Latency:
            m_line.setLatency(c.duration);
            break;
        case K::BitErrors:
            faults.bitErrorRate = c.probability;
            break;
        case K::Drops:
            faults.dropRate = c.probability;
            break;
        case K::Garbage:
            faults.garbageRate = c.probability;
            faults.garbageMaxLength = c.garbageMax;
            break;
        case K::FaultsOff:
            faults = {};
            break;
        case K::Silence:
            m_line.silence(t, c.duration);
            break;
        case K::CtsDrop:
            m_line.dropCts(t, c.duration);
            break;
        case K::DsrDrop:
            m_line.dropDsr(t, c.duration);
            break;
        case K::Status:
            // Status and help return before the fault comparison; neither changes faults.
            return statusLine();
        case K::Help:
            return controlHelp();
        case K::Quit:
            // Still answered "ok"; the loop ends after this round.
            m_quit = true;
            break;
    }
    if (faults.bitErrorRate != m_line.faults().bitErrorRate ||
        faults.dropRate != m_line.faults().dropRate ||
        faults.garbageRate != m_line.faults().garbageRate ||
        faults.garbageMaxLength != m_line.faults().garbageMaxLength)
        changeFaults(faults);
    return "ok";
}

// The line model and the event log always receive the same settings.
void Simulator::changeFaults(const emu::LineFaults& faults) {
    m_line.setFaults(faults);
    log("line", "faults " + describeFaults(faults));
}

// cts and dsr come from m_modemLines, the lines as the PC sees them with fault windows applied,
// while dtr and rts come from the cradle.
std::string Simulator::statusLine() const {
    const emu::CradleConfig& c = m_cradle.config();
    const TerminalSettings& ts = m_terminal.settings();
    return std::string("cradle=") + emu::cradleKindName(c.kind) +
           " cradle-rate=" + std::to_string(m_cradle.cradleRate()) +
           " pc-rate=" + std::to_string(m_cradle.pcRate()) +
           " docked=" + (c.docked ? "yes" : "no") + " cable=" + (c.brokenCable ? "broken" : "ok") +
           " cts=" + onOff(m_modemLines & r::modem::CTS) +
           " dsr=" + onOff(m_modemLines & r::modem::DSR) + " dtr=" + onOff(m_cradle.dtr()) +
           " rts=" + onOff(m_cradle.rts()) + " mode=" + modeName(ts.mode) +
           " protocol=" + protocolName(ts.protocol) + " pace=" + onOff(m_line.pacing()) +
           " latency=" +
           std::to_string(
               std::chrono::duration_cast<std::chrono::milliseconds>(m_line.latency()).count()) +
           " " + describeFaults(m_line.faults()) + " rfc2217-client=" + (m_rfc ? "yes" : "no");
}

// --- log -------------------------------------------------------------------------------

void Simulator::logCradleEvents() {
    for (const emu::CradleEvent& e : m_cradle.takeEvents()) {
        // The lines as the PC sees them, faults included, are logged by updateModemLines.
        if (e.type == emu::CradleEvent::Type::Lines) continue;
        log("cradle", emu::describe(e));
    }
}

void Simulator::logLineNotes() {
    for (const emu::LineNote& n : m_line.takeNotes()) log("line", n.text);
}

// Each entry is stamped with time since construction.
void Simulator::log(std::string_view source, const std::string& text) {
    m_log.write(now(), source, text);
}

}  // namespace sim
