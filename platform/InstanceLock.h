#pragma once
// Per-user objects that stand for one running program: the directory they live in, their
// names, and the lock that tells whether a program of that name runs already.

#include <string>
#include <vector>

namespace platform {

// Where the user's runtime objects may live, in the order they are tried.
struct RuntimeDirectoryCandidates {
    std::string xdg;      // $XDG_RUNTIME_DIR as given (used only when absolute)
    std::string runUser;  // /run/user/<uid>: what the session's variable names when set
    std::string tmp;      // /tmp/<uid>: created when missing
    std::string home;     // a directory in the user's home: created when missing
};

struct RuntimeDirectoryChoice {
    std::string path;                   // "" when no candidate is usable
    std::vector<std::string> rejected;  // candidates that exist but are not private
};

// The first candidate that is a directory of this user that nobody else may enter
// (symbolic links do not count); the last two are created with mode 0700 when missing.
// A candidate that exists but fails the check is passed over and listed, since it may
// have been planted by another user to switch the rule off.
RuntimeDirectoryChoice chooseRuntimeDirectory(const RuntimeDirectoryCandidates& candidates);

// The candidates of this process: the variable, /run/user/<uid>, /tmp/<uid> and
// ~/.local/state/Talvern (the home directory from the user database). Every start of a
// user ends at the same directory whether or not its environment names one (cron, sudo,
// ssh), as long as the session's directory is /run/user/<uid>.
RuntimeDirectoryCandidates runtimeDirectoryCandidates();

// chooseRuntimeDirectory(runtimeDirectoryCandidates()).path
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
