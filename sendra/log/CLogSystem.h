#pragma once
// The diagnostic log of sendra. Every subsystem writes short lines with a level from 0 (most
// important) to 6 (most detailed); lines above the maximum level are dropped before any
// formatting, the others are stamped with the milliseconds since Open, indented by level and
// spread over a few text files "<directory>/<application>_<n>.log". The files of the last
// three runs survive as "<application>_<n>.LB0" (newest) to ".LB2" (oldest).
//
// Line layout (each line ends with "\n"):
//   normal, level 0        "[0] " text
//   normal, levels 1 to 6  "[" level "] " elapsed-ms as "%10.3f " + 2*(level-3) blanks for
//                          levels 4 to 6 + text
//   serious error          "[" level "] SERIOUS ERROR: " text
//
// A text longer than MaxTextBytes is cut there (on a character boundary) and marked with
// " [... cut: <n> bytes in all]": much of what is logged comes from outside (paths and
// command lines from automation clients and second instances, names from the line), and
// one call must not fill the disk or make a line no viewer opens.
//
// Each file starts with three header lines: "<title> Log File", "OS Version: <os text>" and
// "Started at: YYYY.MM.DD hh:mm:ss (GMT)".
//
// No file grows past the size limit of the parameters: a line that would take it there
// first rotates the file's backups as an Open does and starts the file afresh with its
// header, so a log set never holds more than (1 + BackupCount) files of that size per file
// number, whatever a peer or a client makes it write. (A line longer than the limit still
// goes to a fresh file whole.)
//
// Thread safety: every member may be called from any thread. A line is written with one
// system call while its file is held, so lines never interleave; writers of different files
// do not wait for each other. The files carry a writer's lock (see platform::ExclusiveFile):
// a second log opened on the same files fails to open.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ExclusiveFile.h"

namespace sendra {

// The open parameters, filled by start-up.
struct LogParams {
    int levelCount = 7;  // levels the level-to-file table covers (0 .. levelCount-1)
    int maxLevel = 0;    // lines with a higher level are dropped
    int fileCount = 4;
    long sizeLimit = 262144;  // bytes a file may reach before it is rotated
    std::string headerTitle;  // first header line is headerTitle + " Log File"
    std::string appName;      // stem of the file names
    std::string logDir;       // a separator is appended when missing
    std::string osText;       // second header line
};

class CLogSystem {
public:
    static constexpr int BackupCount = 3;
    static constexpr std::size_t MaxTextBytes = 8192;

    CLogSystem();
    ~CLogSystem();  // closes the files
    CLogSystem(const CLogSystem&) = delete;
    CLogSystem& operator=(const CLogSystem&) = delete;

    // Copies the parameters. With the switch off returns true and stays disabled (no file is
    // touched). Otherwise, for each file in turn: rotates its backups, creates it (truncated)
    // and writes the header. When a file cannot be created (a directory missing or
    // read-only, or another writer holding the file) the files opened so far are closed and
    // false is returned, the log staying disabled. An open log is closed first.
    // Invalid parameters (no files or no levels) also give false.
    bool Open(const LogParams& params, bool enable);
    // Why the last Open returned false (0 after a successful one).
    platform::SysError GetOpenError() const { return m_openError; }

    // Closes every file; the log is disabled afterwards.
    void Close();

    void LogLine(int level, std::string_view text);
    void LogSerious(int level, std::string_view text);
    // text + " %i"
    void LogNumber(int level, std::string_view text, int number);
    // text + " 0x%02X"
    void LogByte(int level, std::string_view text, int number);
    // text + " %i, %i"
    void LogPair(int level, std::string_view text, int a, int b);
    // A column header and one line per 16 bytes (hex, then the characters) at level 6; only
    // when the maximum level is at least 6.
    void HexDump(const void* bytes, std::size_t count);

    bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    // The maximum level can be changed while the log runs (the configuration sheet does).
    int GetMaxLevel() const { return m_maxLevel.load(std::memory_order_relaxed); }
    void SetMaxLevel(int level) { m_maxLevel.store(level, std::memory_order_relaxed); }
    // True when a line of this level would be written.
    bool Passes(int level) const { return IsEnabled() && level <= GetMaxLevel(); }

    // The parameters of the last Open (log directory with its separator once enabled).
    const LogParams& GetParams() const { return m_params; }
    // The log directory with its trailing separator ("" stays "": the current directory).
    std::string Directory() const;
    // Path of file number index: Directory() + application name + "_" + index + ".log",
    // where characters of the name other than letters, digits, '.', '-' and '_' are written
    // as %XX (a leading '.' too), as in every per-application file name of the program.
    std::string FilePath(int index) const;
    // Path of a backup of a file: its path without the extension + ".LB" + number.
    static std::string BackupPath(const std::string& filePath, int number);

private:
    enum class Kind { Normal, Serious };
    struct FileHolder {
        std::mutex busy;
        platform::ExclusiveFile file;
        std::size_t bytes = 0;        // written to the file so far, its header included
        std::size_t headerBytes = 0;  // a file holding no more has no line to rotate away
    };

    void Write(Kind kind, int level, std::string_view text);
    double ElapsedMs() const;
    std::string HeaderText() const;
    static void RotateBackups(const std::string& filePath);
    // Creates file index afresh (truncated) with its header; the error of the creation.
    platform::SysError StartFile(int index);
    // Writes a line to a held file, rotating it first when the line would take it past
    // the size limit.
    void WriteBounded(FileHolder& holder, int index, const std::string& line);
    // True when lines of the line's data levels (4 and up) go to this file.
    bool HoldsLineData(int fileIndex) const;
    void CloseFiles();

    LogParams m_params;
    std::atomic<bool> m_enabled{false};
    std::atomic<int> m_maxLevel{0};
    // Open and Close hold it exclusively, writers shared, so that files never go away
    // under a writer.
    mutable std::shared_mutex m_filesLock;
    std::vector<std::unique_ptr<FileHolder>> m_files;
    std::vector<int> m_levelToFile;
    std::chrono::steady_clock::time_point m_start;
    platform::SysError m_openError = 0;
};

// The process-wide application log that everybody writes to. Start-up sets it once the log
// is opened (nullptr unsets it); until then, and after, AppLog() is a disabled log that
// drops every line, so callers never test for it. The log set must outlive its writers.
void SetAppLog(CLogSystem* log);
CLogSystem& AppLog();

// Forward to AppLog().
void LogLine(int level, std::string_view text);
void LogNumber(int level, std::string_view text, int number);

}  // namespace sendra
