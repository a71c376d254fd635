#pragma once
// A file that one writer holds while others may read it: the log files are created this
// way so that a second program writing the same files is shut out while viewers and
// "tail -f" keep working. The lock is an advisory flock(2) lock; every writer of the suite
// takes it, programs that ignore it are not stopped.
//
// Thread safety: one object must not be used by several threads at once; callers that
// share it serialise their calls.

#include <filesystem>
#include <string_view>

#include "platform/SysError.h"

namespace platform {

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile() { close(); }
    ExclusiveFile(ExclusiveFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Creates the file with the given permission bits (before the umask), or truncates an
    // existing one, and takes the writer's lock. Only a regular file is taken: a symbolic
    // link, a FIFO or a device in its place fails with AccessDenied (5) at once, without
    // waiting for a reader and without touching what the link points to. An existing file
    // whose mode allows more than `mode` is narrowed to it. Fails with SharingViolation
    // (32) without touching the contents when another writer holds it, and with the mapped
    // errno otherwise. An open file is closed first.
    SysError create(const std::filesystem::path& path, unsigned mode = 0666);

    // True when another open file (in this process or another) holds the writer's lock.
    // Never waits: anything but a regular file counts as not held.
    static bool isHeldByWriter(const std::filesystem::path& path);

    // Writes all of data with as few system calls as possible, so that one call's data
    // is never split by another writer's. False on a write error or when not open.
    bool write(std::string_view data);

    bool isOpen() const { return m_fd >= 0; }
    void close();

private:
    int m_fd = -1;
};

}  // namespace platform
