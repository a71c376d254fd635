#pragma once
// The lock file that Linux terminal programs (minicom, picocom, cu, ...) take on a serial
// device before they open it: "LCK..<name>" in the system's lock directory, holding the
// owner's process id as ten ASCII characters and a line feed. A lock of a living process
// means the port is in use, and so does one without an id that is younger than a few
// seconds (its owner may not have written it yet); one whose process is gone, or an old one
// without an id, is stale and is removed: moved aside first and checked to be the file that
// was judged, so that a fresh lock taken in between by another program is never deleted.
//
// Thread safety: one object per port; it is not shared between threads.

#include <functional>
#include <string>

#include "platform/SysError.h"

namespace platform {

// Where lock files live: $VELTRIX_LOCK_DIR when it is set and absolute (tests point it at
// a directory of their own), else /run/lock.
std::string uucpLockDirectory();

// The lock file's name for a device path: the path below /dev with every "/" written as
// "_" (/dev/ttyUSB0 gives "LCK..ttyUSB0", /dev/pts/3 "LCK..pts_3"); for a path elsewhere,
// its last component.
std::string uucpLockName(const std::string& devicePath);

class UucpLock {
public:
    UucpLock() = default;
    ~UucpLock() { release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the lock of devicePath in directory. AccessDenied (5) when a living process
    // (this one included, for another port object) holds it; a stale lock is removed
    // first. Where the directory cannot take our lock file (no such directory, no right
    // to write there), the port is still honoured as free: Success without a lock.
    SysError acquire(const std::string& devicePath,
                     const std::string& directory = uucpLockDirectory());
    // Removes the lock file when this object created it and it still names this process.
    void release();
    bool held() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

    // Runs after a lock in the way was judged stale and before it is removed: the moment at
    // which another program could put a fresh lock in its place (tests do).
    void setBeforeStaleRemoval(std::function<void()> hook) { m_beforeRemoval = std::move(hook); }

private:
    // True when the lock file at path was stale and is gone (or was gone already).
    bool removeIfStale(const std::string& path);

    std::string m_path;  // the lock file this object created, or ""
    std::function<void()> m_beforeRemoval;
};

}  // namespace platform
