#pragma once
// The file a transfer reads or writes, and the file operations around it that need no port:
// opening for sending, creating for receiving, reading a block, finishing a received file
// and rotating backups. Every failure is a FileException carrying the system's reason.
//
// Names are resolved against a base directory (the transfer directory) given by the caller;
// an absolute name stays as it is.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/OpenFile.h"
#include "platform/SysError.h"
#include "sendra/engine/BlockBuffer.h"
#include "sendra/engine/YModemHeader.h"

namespace sendra {

// A file could not be opened, created, read, written or finished.
class FileException : public std::exception {
public:
    FileException(platform::SysError error, std::filesystem::path path);
    // With a reason of our own in place of the system's text (the error still decides the
    // job's result).
    FileException(platform::SysError error, std::filesystem::path path, std::string reason);
    platform::SysError error() const { return m_error; }
    const std::filesystem::path& path() const { return m_path; }
    // The text for the user's message box: the system's reason and the file.
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    platform::SysError m_error;
    std::filesystem::path m_path;
    std::string m_message;
};

class XferFile {
public:
    // Opens an existing regular file read-only. Anything else (a folder, a named pipe, a
    // device, a socket) is refused with a FileException that says so, before a byte is read:
    // a pipe or a device could keep the worker waiting past any Abort. The open itself does
    // not wait either. Under LinkTrust::OwnOnly a link of another user in place of the name
    // is refused too. Throws FileException.
    static std::unique_ptr<XferFile> OpenRead(const std::filesystem::path& directory,
                                              const std::filesystem::path& name,
                                              platform::LinkTrust links = platform::LinkTrust::Any);
    // Creates the file empty, truncating an existing one. Throws FileException.
    static std::unique_ptr<XferFile> Create(const std::filesystem::path& directory,
                                            const std::filesystem::path& name);
    // Creates a new empty file under a name of its own in directory (a hidden ".sendra-"
    // name no peer can choose), for data that gets its real name only when it is complete.
    // Throws FileException.
    static std::unique_ptr<XferFile> CreateTemporary(const std::filesystem::path& directory);

    // Closes without reporting; call close() to learn about a failed last write.
    ~XferFile();
    XferFile(const XferFile&) = delete;
    XferFile& operator=(const XferFile&) = delete;

    // The full path of the open file.
    const std::filesystem::path& path() const { return m_path; }

    // Up to `size` bytes; fewer only at the end of the file. Throws on a read error.
    std::size_t read(std::uint8_t* data, std::size_t size);
    // Appends all bytes. Throws on a write error (a full disk among them).
    void write(const std::uint8_t* data, std::size_t size);
    // Length and last-write time of the open file, or nothing when they cannot be read.
    std::optional<FileStamp> status() const;
    // True when path names the file this object opened or created: that very regular file,
    // not a link or another file put there since. Also after close().
    bool isNamedBy(const std::filesystem::path& path) const;
    // The open stream (null once closed), for the operations that go through it.
    std::FILE* stream() const { return m_stream; }

    // Writes out what is buffered. Throws on failure.
    void flush();
    // Flushes and closes. Throws on failure; the file is closed in any case.
    void close();
    bool isOpen() const { return m_stream != nullptr; }

private:
    // `anchored`: a file written here, whose name is checked before it is finished.
    XferFile(std::FILE* stream, std::filesystem::path path, bool anchored);
    [[noreturn]] void fail(int errnoValue) const;

    std::FILE* m_stream;
    std::filesystem::path m_path;
    std::optional<platform::FileAnchor> m_anchor;  // which file it is, kept past close()
};

// The full path of `name` taken relative to `directory`.
std::filesystem::path ResolvePath(const std::filesystem::path& directory,
                                  const std::filesystem::path& name);

// Reads the next block of the file into the buffer at the given block size: byte count = the
// bytes read, the rest of the block padded with SUB. Returns the bytes read (0 at the end).
std::uint32_t ReadBlock(XferFile& file, BlockBuffer& buffer, std::uint32_t blockSize);

// The latest modification time a received file takes: 2200-01-01 00:00:00 UTC. The header
// carries any number the terminal likes; one far beyond this cannot be represented on the
// file clock, and no real file was written then.
inline constexpr std::int64_t kLatestFileTime = 7258118400;
// True for a header time that FinishFile applies: after 1970-01-01 and not beyond
// kLatestFileTime. Other times are ignored and the file keeps the time it was written.
bool IsUsableFileTime(std::int64_t secondsSince1970);

// What FinishFile did.
struct FinishedFile {
    std::int64_t size = 0;              // length of the file now
    bool cut = false;                   // the padding behind the announced length was removed
    bool shorterThanAnnounced = false;  // fewer bytes arrived than the header announced
};

// Dates and sizes a completely received file from its header: a known length cuts the file to
// it (removing the padding of the last block) but never lengthens it, since bytes that never
// arrived must not appear as zeros; a usable modification time (IsUsableFileTime) becomes
// the last-write time. A file whose header announced length 0 and that holds nothing but the SUB
// padding of one block is cut to 0, so an empty file arrives empty; anything else it holds is kept.
// All of it goes through the open file, never through its name: whatever has been put under
// that name since (a link to somebody's file) stays untouched. Throws FileException.
FinishedFile FinishFile(XferFile& file, std::int64_t length, std::int64_t modified,
                        bool announcedEmpty = false);

// Gives a complete file its real name: replacing a file of that name, or (noReplace) failing
// with FileException when one exists. Only the file that was written moves: when its
// temporary name no longer names it (another user swapped it for a link or a file of theirs
// in a folder others may write to), nothing is renamed and FileException tells so; should
// the swap slip in between that check and the rename, what arrived under the real name is
// removed again. Throws FileException.
void InstallFile(const XferFile& file, const std::filesystem::path& to, bool noReplace);
// The check InstallFile starts with: FileException when file.path() no longer names file.
void RequireStillNamed(const XferFile& file);

// How far a sender may run past the length its header announced before the file is refused:
// the padding of a last block is at most 1023 bytes, and a file that grew while it was
// being sent is cut to its announced length at the end anyway. Beyond this the peer is only
// filling the disk.
inline constexpr std::int64_t kOverrunAllowance = 1024 * 1024;

// A file of unknown length (no length or 0 announced, X-Modem) has no announced length to
// hold the sender to: it is refused once it would take the transfer folder's free space, as
// it was when the file began, down to kFreeSpaceReserve, and in any case beyond
// kUnknownLengthCeiling (far more than a terminal holds).
inline constexpr std::int64_t kFreeSpaceReserve = 64 * 1024 * 1024;
inline constexpr std::int64_t kUnknownLengthCeiling = std::int64_t{1} << 30;
// The bytes such a file may have, given the free space (nothing: not known).
std::int64_t UnknownLengthLimit(std::optional<std::uintmax_t> freeBytes);

// Moves an existing file out of the way before it is overwritten: name.<ext><m> is dropped,
// name.<ext><i-1> becomes name.<ext><i> for i = m..1, and the file itself becomes
// name.<ext>0 ("report.txt" -> "report.txt.BAK0"). Nothing happens when the file does not
// exist. Stops at the first rename that fails and returns its error (the file is then still in
// place and must not be overwritten); 0 on success.
platform::SysError RotateBackups(const std::filesystem::path& directory, const std::string& name,
                                 const std::string& extension, int highestIndex);

}  // namespace sendra
