/*
 * Runs the terminal's side of the line. In receive and send modes it launches one lrzsz program
 * per transfer, queues the cradle's bytes for that program and reads its replies; echo and off
 * modes answer directly in deliver(). The event loop calls readSome(), flush() and tick(), and
 * sleeps until nextDeadline(). tick() notices a child that has ended, reports what was stored or
 * sent, and schedules the next start through m_startAt. While a receiver has sent nothing but one
 * repeated invitation byte, that byte is re-sent every kInviteRepeat until the PC answers.
 */
#include "sim/Terminal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sim {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::uint8_t kNak = 0x15;

// Formats a size for the log; 1024 gives "(1024 bytes)".
std::string sizeText(std::uint64_t size) {
    return "(" + std::to_string(size) + " bytes)";
}

// A file counts as unchanged only when its size, modification time and status-change time all
// match.
bool sameFile(const platform::FileStatus& a, const platform::FileStatus& b) {
    return a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

}  // namespace

Terminal::Terminal(TerminalSettings settings, Log log)
    : m_settings(std::move(settings)), m_log(std::move(log)) {}

Terminal::~Terminal() {
    stop();
}

bool Terminal::needsLrzsz() const {
    return m_settings.mode == TerminalMode::Receive || m_settings.mode == TerminalMode::Send;
}

// Resetting m_startAt to zero makes the new mode due at the next tick(), and clearing the
// empty-outbox flag lets Send mode report an empty outbox once again.
void Terminal::setMode(TerminalMode mode) {
    if (mode == m_settings.mode) return;
    stop();
    m_settings.mode = mode;
    m_startAt = platform::Duration::zero();
    m_reportedEmptyOutbox = false;
}

// Unlike setMode(), this keeps the empty-outbox flag, so an empty outbox is not reported again
// after a protocol change.
void Terminal::setProtocol(TransferProtocol protocol) {
    if (protocol == m_settings.protocol) return;
    stop();
    m_settings.protocol = protocol;
    m_startAt = platform::Duration::zero();
}

int Terminal::fd() const {
    return m_child.started() ? m_child.stdio().fd() : -1;
}

bool Terminal::wantsRead() const {
    return fd() >= 0 && !m_eof;
}

// Reads up to kReadChunk bytes; a failed or would-block read yields an empty vector. A closed or
// failed stream sets m_eof, which stops further reads and lets tick() finish the transfer once the
// child has exited.
std::vector<std::uint8_t> Terminal::readSome(platform::Duration now) {
    std::vector<std::uint8_t> got;
    if (!wantsRead()) return got;
    got.resize(kReadChunk);
    const platform::IoResult r = m_child.stdio().readSome(got.data(), got.size());
    got.resize(r.ok() ? r.count : 0);
    watchInvitations(now, got);
    if (r.status == platform::IoResult::Status::Closed ||
        r.status == platform::IoResult::Status::Failed)
        m_eof = true;
    return got;
}

void Terminal::flush() {
    if (!wantsWrite()) return;
    const platform::IoResult r = m_child.stdio().writeSome(m_out.data(), m_out.size());
    // A partial write keeps the unwritten tail queued for the next flush(); WouldBlock keeps all
    // of it.
    if (r.ok())
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(r.count));
    else if (r.status != platform::IoResult::Status::WouldBlock)
        m_out.clear();  // lrzsz is gone; what it did not take is lost with it
}

void Terminal::deliver(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) {
    switch (m_settings.mode) {
        case TerminalMode::Echo:
            reply.insert(reply.end(), bytes.begin(), bytes.end());
            return;
        case TerminalMode::Off:
            return;
        // In Receive and Send modes, bytes reach lrzsz only while a child runs and its output has
        // not ended. A nonempty delivery marks the PC as heard, which ends invitation repeats.
        default:
            // Between transfers nobody listens on the terminal's port.
            if (fd() < 0 || m_eof) return;
            m_out.insert(m_out.end(), bytes.begin(), bytes.end());
            if (!bytes.empty()) m_heardFromPc = true;
    }
}

void Terminal::tick(platform::Duration now, std::vector<std::uint8_t>& toCradle) {
    // The order matters. An exited child is finished only after the repeat, and finishing sets
    // m_startAt kRestartPause ahead, so a finished transfer is never restarted in the same tick.
    if (repeatingInvitation() && now >= m_lastInvitation + kInviteRepeat) {
        toCradle.push_back(*m_invitation);
        m_lastInvitation = now;
    }
    // A child is finished only when it has exited and its stream has ended or is gone, so its last
    // output has already been read.
    if (m_child.started() && !m_child.running() && (m_eof || fd() < 0)) finish(now);
    if (!m_child.started() && needsLrzsz() && m_startAt && now >= *m_startAt) start(now);
}

std::optional<platform::Duration> Terminal::nextDeadline(platform::Duration now) const {
    if (m_child.started()) {
        // The end of lrzsz shows as end of stream; after that, wait for its exit status.
        if (m_eof) return now + kExitPoll;
        // For example, a last invitation at 10 s gives a deadline of 13 s.
        if (repeatingInvitation()) return m_lastInvitation + kInviteRepeat;
        return std::nullopt;
    }
    // With no child, the only deadline is the scheduled start; echo mode, off mode and a cleared
    // m_startAt give none.
    if (needsLrzsz() && m_startAt) return m_startAt;
    return std::nullopt;
}

// Keeps the mode and leaves m_startAt unchanged, so each caller decides when the next transfer
// starts. Bytes queued for the stopped child are discarded.
void Terminal::stop() {
    if (!m_child.started()) return;
    m_child.stop(std::chrono::seconds(1));
    m_log(m_program + " stopped");
    removeEmptyXmodemTarget();
    m_child = platform::ChildProcess();
    m_out.clear();
    m_eof = false;
}

// --- starting transfers ----------------------------------------------------------------

void Terminal::start(platform::Duration now) {
    // m_startAt is cleared first so that startSend() can set its own recheck time. Any other
    // failure, such as lrzsz not launching, is retried kOutboxRecheck later.
    m_startAt.reset();
    const bool started = m_settings.mode == TerminalMode::Receive ? startReceive() : startSend(now);
    if (!started && !m_startAt) m_startAt = now + kOutboxRecheck;
}

bool Terminal::startReceive() {
    std::error_code ec;
    // An error creating the inbox is ignored. The snapshot taken here is what reportStored()
    // compares against.
    fs::create_directories(m_settings.inbox, ec);
    m_before = snapshot(m_settings.inbox);
    // A received name with a directory part is refused by lrzsz's restricted mode (its
    // default), so nothing is stored outside the inbox; existing files are overwritten.
    if (m_settings.protocol == TransferProtocol::YModem)
        return launch({"rb", "-y"}, m_settings.inbox);
    // rx is given a fresh numbered name in the inbox, and the path is kept so the file can be
    // removed if it stays empty.
    m_xmodemTarget = (fs::path(m_settings.inbox) / nextXmodemName()).string();
    return launch({"rx", "-y", fs::path(m_xmodemTarget).filename().string()}, m_settings.inbox);
}

bool Terminal::startSend(platform::Duration now) {
    std::vector<std::string> files;
    std::error_code ec;
    // Outbox errors are swallowed through the error code. Sorting makes both batches and X-Modem
    // turns follow name order.
    for (const auto& entry : fs::directory_iterator(m_settings.outbox, ec))
        if (entry.is_regular_file(ec)) files.push_back(fs::absolute(entry.path(), ec).string());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        if (!m_reportedEmptyOutbox)
            m_log("outbox " + m_settings.outbox + " is empty, nothing to send");
        m_reportedEmptyOutbox = true;
        // An empty outbox is logged only once, until files appear or the mode changes, and is
        // looked at again every kOutboxRecheck.
        m_startAt = now + kOutboxRecheck;
        return false;
    }
    m_reportedEmptyOutbox = false;
    if (m_settings.protocol == TransferProtocol::YModem) {
        m_sending = files;
        std::vector<std::string> argv{"sb"};
        argv.insert(argv.end(), files.begin(), files.end());
        return launch(argv, {});
    }
    // Files are taken in turn; with three files and m_xmodemNext at 4, files[1] goes out. The
    // counter advances even if the launch fails, and files that are added or removed shift the
    // turn.
    m_sending = {files[m_xmodemNext++ % files.size()]};
    return launch({"sx", m_sending.front()}, {});
}

// The verbosity flag goes right after the program name. With a log file, "-vv" is used and stderr
// goes to that file; without one, "-q" is used and stderr is discarded. A failed start leaves an
// empty child, so start() retries later. The log line names only non-option arguments, by file
// name: "rx -q -y xmodem-001.bin" logs "rx started xmodem-001.bin".
bool Terminal::launch(std::vector<std::string> argv, const std::string& workingDirectory) {
    platform::ChildOptions o;
    m_program = argv.front();
    if (!m_settings.lrzszLog.empty()) {
        argv.insert(argv.begin() + 1, "-vv");
        o.stderrFile = m_settings.lrzszLog;
    } else {
        argv.insert(argv.begin() + 1, "-q");
        o.stderrMode = platform::ChildOptions::Stderr::Discard;
    }
    o.argv = std::move(argv);
    o.workingDirectory = workingDirectory;
    if (platform::SysError e = m_child.start(o)) {
        m_log("cannot start " + m_program + ": " + platform::errorText(e));
        m_child = platform::ChildProcess();
        return false;
    }
    // Per-transfer state is reset only after a successful start, so the invitation watch begins
    // afresh for each child.
    m_eof = false;
    m_invitation.reset();
    m_onlyInvited = true;
    m_heardFromPc = false;
    std::string line = m_program + " started";
    for (std::size_t i = 1; i < o.argv.size(); ++i)
        if (!o.argv[i].starts_with('-')) line += " " + fs::path(o.argv[i]).filename().string();
    m_log(line);
    return true;
}

// --- ending transfers ------------------------------------------------------------------

void Terminal::finish(platform::Duration now) {
    // A missing exit status becomes -1, which both reports treat as a failure.
    const int status = m_child.exitStatus().value_or(-1);
    m_log(m_program + " ended: " + platform::exitStatusText(status));
    removeEmptyXmodemTarget();
    if (m_settings.mode == TerminalMode::Receive) reportStored(status);
    if (m_settings.mode == TerminalMode::Send) reportSent(status);
    m_child = platform::ChildProcess();
    m_out.clear();
    m_eof = false;
    m_startAt = now + kRestartPause;
}

void Terminal::reportStored(int status) {
    // After a failed transfer a file that changed may be complete (an earlier file of the
    // batch) or not; the log says which transfer it came from.
    const std::string what = status == 0 ? "stored " : "kept from a failed transfer: ";
    // Logs every regular file that is new or differs from the pre-transfer snapshot; deleted files
    // are not reported.
    for (const auto& [name, stamp] : snapshot(m_settings.inbox)) {
        auto before = m_before.find(name);
        if (before != m_before.end() && sameFile(before->second, stamp)) continue;
        m_log(what + name + " " + sizeText(stamp.size));
    }
}

void Terminal::reportSent(int status) {
    if (status != 0) {
        m_log("send incomplete");
        return;
    }
    // Sizes are read after the transfer; a file that is gone by then is logged as 0 bytes.
    for (const std::string& path : m_sending) {
        auto stamp = platform::fileStatus(path);
        m_log("sent " + fs::path(path).filename().string() + " " +
              sizeText(stamp ? stamp->size : 0));
    }
}

void Terminal::removeEmptyXmodemTarget() {
    // rx creates its file before the first block; a transfer that never came leaves it
    // empty, and no X-Modem transfer yields an empty file.
    if (m_xmodemTarget.empty()) return;
    auto stamp = platform::fileStatus(m_xmodemTarget);
    std::error_code ec;
    // Only an existing zero-size file is removed. The target is forgotten either way, so a later
    // call does nothing.
    if (stamp && stamp->size == 0) fs::remove(m_xmodemTarget, ec);
    m_xmodemTarget.clear();
}

// The watch runs only in Receive mode and only until the child sends something else. The first
// 'C', 'G' or kNak fixes the invitation; any other byte, or a different invitation byte, ends the
// watch for the rest of the transfer. "CC" keeps repeating 'C', while "CG" stops the repeats.
void Terminal::watchInvitations(platform::Duration now, std::span<const std::uint8_t> sent) {
    if (m_settings.mode != TerminalMode::Receive || !m_onlyInvited) return;
    for (std::uint8_t b : sent) {
        const bool invitation = b == 'C' || b == 'G' || b == kNak;
        if (!invitation || (m_invitation && *m_invitation != b)) {
            m_onlyInvited = false;
            return;
        }
        m_invitation = b;
        m_lastInvitation = now;
    }
}

bool Terminal::repeatingInvitation() const {
    return m_child.started() && !m_eof && m_settings.mode == TerminalMode::Receive &&
           m_onlyInvited && m_invitation && !m_heardFromPc;
}

// Picks the lowest free number from 1, zero-padded to three digits. With xmodem-001.bin and
// xmodem-002.bin present, it returns xmodem-003.bin.
std::string Terminal::nextXmodemName() const {
    for (int i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "xmodem-%03d.bin", i);
        if (!platform::fileStatus((fs::path(m_settings.inbox) / name).string())) return name;
    }
}

// Maps bare file names to their status, for regular files only. An unreadable directory gives an
// empty snapshot, so every file found afterwards counts as new.
Terminal::Snapshot Terminal::snapshot(const std::string& dir) {
    Snapshot s;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        auto stamp = platform::fileStatus(entry.path().string());
        if (stamp && stamp->isRegular) s[entry.path().filename().string()] = *stamp;
    }
    return s;
}

}  // namespace sim
