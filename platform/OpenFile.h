#pragma once
// Files the program reads or writes itself, handled through what was opened rather than
// through their names: in a folder others may write to, a name can be swapped for a link or
// another file at any moment, and a named pipe or a device can stand where a file was
// expected.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace platform {

enum class FileKind { Regular, Directory, Pipe, Device, Socket, Other };

struct ReadOpen {
    std::FILE* stream = nullptr;        // "rb", close-on-exec; null when refused or failed
    int error = 0;                      // errno when it could not be opened
    FileKind kind = FileKind::Regular;  // what stood there instead of a regular file
};

// Opens path for reading only when it is a regular file (a link to one is followed). A
// device is not opened at all (opening one has effects of its own); the open never waits
// (for a named pipe put there meanwhile), and the type is checked again on what was opened.
ReadOpen openRegularFile(const std::filesystem::path& path);

struct StreamStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // last write, seconds since 1970-01-01 UTC
};
// Of the open file; nothing (errno set) when it cannot be read.
std::optional<StreamStamp> streamStamp(std::FILE* stream);
// Cuts the open file to length. False with errno set.
bool truncateStream(std::FILE* stream, std::uint64_t length);
// Sets the open file's last-write time; its access time stays. False with errno set.
bool setStreamModified(std::FILE* stream, std::int64_t secondsSince1970);
// Up to size bytes from offset, the stream's position untouched; -1 with errno set.
long long readStreamAt(std::FILE* stream, void* data, std::size_t size, std::uint64_t offset);

// Remembers which file a stream has open, also after the stream is closed, so that a name
// can be checked to still name that very file. It holds a descriptor of its own, so that
// the file's number is not given to another file while it lives.
class FileAnchor {
public:
    FileAnchor() = default;
    explicit FileAnchor(std::FILE* stream);
    ~FileAnchor();
    FileAnchor(const FileAnchor&) = delete;
    FileAnchor& operator=(const FileAnchor&) = delete;

    // True when path itself (a link is not followed) is this regular file.
    bool isNamedBy(const std::filesystem::path& path) const;

private:
    int m_fd = -1;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
};

}  // namespace platform
