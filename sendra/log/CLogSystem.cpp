#include "sendra/log/CLogSystem.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "platform/FileSystem.h"
#include "sendra/log/Printf.h"

namespace sendra {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char Separator = '/';
constexpr int HexDumpLevel = 6;
constexpr std::size_t BytesPerRow = 16;
// From this level on, lines carry what came over the line (names, blocks, hex dumps).
constexpr int FirstDataLevel = 4;
// Files with such lines are for the user alone; the others follow the umask.
constexpr unsigned PrivateFileMode = 0600;
constexpr unsigned SharedFileMode = 0666;

// What one clock read costs, measured once for the process and taken off every time stamp
// so that the stamps do not include their own measurement.
SteadyClock::duration counterReadCost() {
    static const SteadyClock::duration cost = [] {
        const auto first = SteadyClock::now();
        const auto second = SteadyClock::now();
        return std::max(second - first, SteadyClock::duration::zero());
    }();
    return cost;
}

std::string utcNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, n);
}

std::string hexDumpColumns() {
    std::string line;
    for (std::size_t column = 0; column < BytesPerRow; ++column) {
        line += Printf(" %X ", static_cast<unsigned>(column));
    }
    line += "   ";
    for (std::size_t column = 0; column < BytesPerRow; ++column) {
        line += Printf("%X", static_cast<unsigned>(column));
    }
    return line;
}

std::string hexDumpRow(const unsigned char* row, std::size_t count) {
    std::string line;
    for (std::size_t i = 0; i < count; ++i) line += Printf("%02X ", row[i]);
    line.append(3 * (BytesPerRow - count), ' ');
    line += "   ";
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = row[i];
        // 0x80-0x9F are controls too (C1): a raw 0x9B, or behind C2 in UTF-8, is a CSI.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        line += control ? '.' : static_cast<char>(c);
    }
    return line;
}

std::atomic<CLogSystem*> g_appLog{nullptr};

}  // namespace

CLogSystem::CLogSystem() {
    counterReadCost();
}

CLogSystem::~CLogSystem() {
    Close();
}

bool CLogSystem::Open(const LogParams& params, bool enable) {
    Close();
    std::unique_lock lock(m_filesLock);
    m_params = params;
    m_maxLevel.store(params.maxLevel, std::memory_order_relaxed);
    m_openError = platform::err::Success;
    if (!enable) return true;
    if (params.fileCount < 1 || params.levelCount < 1) {
        m_openError = platform::err::InvalidParameter;
        return false;
    }

    m_start = SteadyClock::now();
    m_files.clear();
    for (int i = 0; i < params.fileCount; ++i) m_files.push_back(std::make_unique<FileHolder>());
    m_levelToFile.clear();
    for (int level = 0; level < params.levelCount; ++level) {
        m_levelToFile.push_back(std::min(level, params.fileCount - 1));
    }
    m_params.logDir = Directory();

    for (int i = 0; i < params.fileCount; ++i) {
        const std::string path = FilePath(i);
        // Another writer's files stay where they are; creating ours then fails below.
        if (!platform::ExclusiveFile::isHeldByWriter(path)) RotateBackups(path);
        m_openError = StartFile(i);
        if (m_openError != platform::err::Success) {
            CloseFiles();
            return false;
        }
    }
    m_enabled.store(true, std::memory_order_release);
    return true;
}

void CLogSystem::Close() {
    std::unique_lock lock(m_filesLock);
    m_enabled.store(false, std::memory_order_release);
    CloseFiles();
}

void CLogSystem::CloseFiles() {
    for (auto& holder : m_files) holder->file.close();
    m_files.clear();
}

void CLogSystem::LogLine(int level, std::string_view text) {
    Write(Kind::Normal, level, text);
}

void CLogSystem::LogSerious(int level, std::string_view text) {
    Write(Kind::Serious, level, text);
}

void CLogSystem::LogNumber(int level, std::string_view text, int number) {
    if (!Passes(level)) return;
    Write(Kind::Normal, level, std::string(text) + Printf(" %i", number));
}

void CLogSystem::LogByte(int level, std::string_view text, int number) {
    if (!Passes(level)) return;
    Write(Kind::Normal, level,
          std::string(text) + Printf(" 0x%02X", static_cast<unsigned>(number)));
}

void CLogSystem::LogPair(int level, std::string_view text, int a, int b) {
    if (!Passes(level)) return;
    Write(Kind::Normal, level, std::string(text) + Printf(" %i, %i", a, b));
}

void CLogSystem::HexDump(const void* bytes, std::size_t count) {
    if (!Passes(HexDumpLevel)) return;
    Write(Kind::Normal, HexDumpLevel, hexDumpColumns());
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (std::size_t offset = 0; offset < count; offset += BytesPerRow) {
        Write(Kind::Normal, HexDumpLevel,
              hexDumpRow(data + offset, std::min(BytesPerRow, count - offset)));
    }
}

void CLogSystem::Write(Kind kind, int level, std::string_view text) {
    if (!Passes(level) || level < 0) return;
    std::shared_lock lock(m_filesLock);
    if (!IsEnabled() || level >= static_cast<int>(m_levelToFile.size())) return;

    std::string line;
    if (kind == Kind::Serious) {
        line = Printf("[%d] SERIOUS ERROR: ", level);
    } else if (level == 0) {
        line = "[0] ";
    } else {
        line = Printf("[%d] %10.3f ", level, ElapsedMs());
        if (level > 3) line.append(2 * static_cast<std::size_t>(level - 3), ' ');
    }
    if (text.size() <= MaxTextBytes) {
        line += text;
    } else {
        // Back to the start of a UTF-8 character, so that the cut leaves valid text.
        std::size_t keep = MaxTextBytes;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        line += text.substr(0, keep);
        line += Printf(" [... cut: %zu bytes in all]", text.size());
    }
    line += '\n';

    const int index = m_levelToFile[level];
    FileHolder& holder = *m_files[static_cast<std::size_t>(index)];
    std::lock_guard busy(holder.busy);
    WriteBounded(holder, index, line);
}

platform::SysError CLogSystem::StartFile(int index) {
    FileHolder& holder = *m_files[static_cast<std::size_t>(index)];
    const platform::SysError error = holder.file.create(
        FilePath(index), HoldsLineData(index) ? PrivateFileMode : SharedFileMode);
    holder.bytes = 0;
    holder.headerBytes = 0;
    if (error != platform::err::Success) return error;
    const std::string header = HeaderText();
    if (holder.file.write(header)) holder.bytes = holder.headerBytes = header.size();
    return error;
}

void CLogSystem::WriteBounded(FileHolder& holder, int index, const std::string& line) {
    const std::size_t limit = static_cast<std::size_t>(std::max(m_params.sizeLimit, 0L));
    // Compared as the room that is left, so that no sum can wrap past the limit.
    const std::size_t room = holder.bytes < limit ? limit - holder.bytes : 0;
    if (line.size() > room && holder.bytes > holder.headerBytes) {
        // Moved to the first backup while still held; the fresh file replaces it at once.
        RotateBackups(FilePath(index));
        // A file that cannot be created again stays closed: its lines are lost, as
        // every write error of the log is, and nothing grows.
        if (StartFile(index) != platform::err::Success) return;
    }
    // A failing log file must not disturb the program.
    if (holder.file.write(line)) holder.bytes += line.size();
}

double CLogSystem::ElapsedMs() const {
    const auto elapsed = SteadyClock::now() - m_start - counterReadCost();
    return std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
}

std::string CLogSystem::HeaderText() const {
    return m_params.headerTitle + " Log File\n" + "OS Version: " + m_params.osText + "\n" +
           "Started at: " + utcNow("%Y.%m.%d %H:%M:%S (GMT)") + "\n";
}

std::string CLogSystem::Directory() const {
    std::string dir = m_params.logDir;
    if (!dir.empty() && dir.back() != Separator) dir += Separator;
    return dir;
}

bool CLogSystem::HoldsLineData(int fileIndex) const {
    for (int level = FirstDataLevel; level < static_cast<int>(m_levelToFile.size()); ++level)
        if (m_levelToFile[static_cast<std::size_t>(level)] == fileIndex) return true;
    return false;
}

std::string CLogSystem::FilePath(int index) const {
    // The name carries the instance suffix from the command line: escaped, so that "/" or
    // ".." there cannot move the files (and their rotation) out of the log directory.
    return Directory() + platform::safeFileName(m_params.appName) + "_" + std::to_string(index) +
           ".log";
}

std::string CLogSystem::BackupPath(const std::string& filePath, int number) {
    const auto slash = filePath.rfind(Separator);
    auto dot = filePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        dot = filePath.size();
    }
    return filePath.substr(0, dot) + ".LB" + std::to_string(number);
}

// Failures are ignored: a backup that cannot be moved must not keep the log from opening.
void CLogSystem::RotateBackups(const std::string& filePath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The entries themselves count, not what a symbolic link points to: a link planted in
    // place of a log file is moved aside like a file, never followed.
    const auto present = [&ec](const std::string& p) {
        return fs::exists(fs::symlink_status(p, ec));
    };
    if (!present(filePath)) return;
    fs::remove(BackupPath(filePath, BackupCount - 1), ec);
    for (int n = BackupCount - 2; n >= 0; --n) {
        const std::string from = BackupPath(filePath, n);
        if (present(from)) fs::rename(from, BackupPath(filePath, n + 1), ec);
    }
    fs::rename(filePath, BackupPath(filePath, 0), ec);
}

void SetAppLog(CLogSystem* log) {
    g_appLog.store(log, std::memory_order_release);
}

CLogSystem& AppLog() {
    if (CLogSystem* log = g_appLog.load(std::memory_order_acquire)) return *log;
    static CLogSystem disabled;
    return disabled;
}

void LogLine(int level, std::string_view text) {
    AppLog().LogLine(level, text);
}

void LogNumber(int level, std::string_view text, int number) {
    AppLog().LogNumber(level, text, number);
}

}  // namespace sendra
