#pragma once
// The lock file that Linux terminal programs (minicom, picocom, cu, ...) take on a serial
// device before they open it: "LCK..<name>" in the system's lock directory, holding the
// owner's process id as ten ASCII characters and a line feed. A lock of a living process
// means the port is in use; one whose process is gone is stale and is removed.
//
// Thread safety: one object per port; it is not shared between threads.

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

private:
    std::string m_path;  // the lock file this object created, or ""
};

}  // namespace platform
