#pragma once
// Per-user objects that stand for one running program: the directory they live in, their
// names, and the lock that tells whether a program of that name runs already.

#include <string>

namespace platform {

// The directory for the user's runtime objects: $XDG_RUNTIME_DIR when it is an absolute
// path to a directory of this user that only the user may enter; otherwise /tmp/<uid>,
// created with mode 0700 when missing and used only when it is a real directory of this
// user that nobody else may enter. "" when neither is usable.
std::string runtimeDirectory();

// The path of the runtime object called name with the given suffix (".lock", ".sock") in
// directory. Characters other than letters, digits, '.', '-' and '_' are written as %XX,
// so that no name can reach outside the directory; a name too long for a local socket's
// address is shortened and made unique by a hash of the whole name. Equal names give
// equal paths.
std::string runtimeObjectPath(const std::string& directory, const std::string& name,
                              const std::string& suffix);

// An exclusive advisory lock (flock) on a file, held until the object is destroyed or the
// process ends; the system releases it when the process dies, so a crash leaves no stale
// lock behind. The file itself is created with mode 0600 and left in place.
class InstanceLock {
public:
    enum class Result {
        Acquired,       // this object holds the lock now
        HeldElsewhere,  // another holder has it, or the file may not be opened
        Unavailable,    // the file cannot be created (no such directory, ...)
    };

    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once, without waiting. A lock already held by this object is released first.
    Result acquire(const std::string& path);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
