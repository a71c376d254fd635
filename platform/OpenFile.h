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

// ForeignLink: a symbolic link that belongs to neither the user nor root, where only such
// links may be followed.
enum class FileKind { Regular, Directory, Pipe, Device, Socket, Other, ForeignLink };

// Which symbolic links a name may go through: any (a name the user typed or dropped), or
// only the user's own and root's as its last component (a name a wildcard found in a
// folder that others may write, where a planted link could lead to the user's private
// files).
enum class LinkTrust { Any, OwnOnly };

// True when a link (or file) of this owner may be followed under LinkTrust::OwnOnly: it
// belongs to the calling user or to root.
bool isTrustedOwner(unsigned owner);

struct ReadOpen {
    std::FILE* stream = nullptr;        // "rb", close-on-exec; null when refused or failed
    int error = 0;                      // errno when it could not be opened
    FileKind kind = FileKind::Regular;  // what stood there instead of a regular file
};

// Opens path for reading only when it is a regular file (a link to one is followed, under
// OwnOnly only when the link is trusted). What is checked is what is read: the name is
// looked up once, without opening the object (a device acts on open, a pipe waits), and
// the descriptor for reading is opened from that lookup, never from the name again, so a
// name swapped meanwhile for a link to a device is never opened. Needs /proc.
ReadOpen openRegularFile(const std::filesystem::path& path, LinkTrust links = LinkTrust::Any);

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
