#pragma once
// File-system questions and steps that the start-up code, the settings store and the file
// lists need, on top of POSIX.

#include <string>
#include <vector>

namespace platform {

// The process's current directory without a trailing separator, or "" when it cannot be
// determined (removed, or longer than the system allows).
std::string currentDirectory();

// What a path names, following symbolic links.
enum class PathKind { Missing, Directory, File, Device };

struct PathInfo {
    PathKind kind = PathKind::Missing;
    bool writable = false;  // the calling process may create entries in it / write it
};

// Looks the path up. Anything that cannot be looked up (it does not exist, a component is
// no directory or may not be searched) is Missing. Character and block devices, pipes and
// sockets are Device.
PathInfo inspectPath(const std::string& path);

// True when path is a directory this process may enter (search permission), so that files
// in it can be opened by name.
bool canEnterDirectory(const std::string& path);

// Creates one directory with the default permissions (0777 less the umask). True when it
// was created by this call.
bool makeDirectory(const std::string& path);

struct DirectoryEntry {
    std::string name;
    bool isRegularFile = false;  // after following a symbolic link (not a pipe, device, ...)
    // A symbolic link that belongs to neither the calling user nor root (isTrustedOwner).
    bool isForeignLink = false;
};

// The entries of a directory except "." and "..", in the order the system gives them; an
// empty list when it cannot be read.
std::vector<DirectoryEntry> listDirectory(const std::string& directory);

// name made safe to use as one file name: characters other than letters, digits, '.', '-'
// and '_' are written as %XX, and a leading '.' as %2E, so that no name can reach outside
// its directory or hide itself. Different names give different results.
std::string safeFileName(const std::string& name);

// The user's configuration base directory: $XDG_CONFIG_HOME when it is an absolute path,
// else the home directory followed by "/.config". "" when neither is known.
std::string userConfigDirectory();

// The user's state base directory (logs and other files that outlive a run but are no
// settings): $XDG_STATE_HOME when it is an absolute path, else the home directory followed
// by "/.local/state". "" when neither is known.
std::string userStateDirectory();

// The user's data base directory (files the user keeps, such as received ones):
// $XDG_DATA_HOME when it is an absolute path, else the home directory followed by
// "/.local/share". "" when neither is known.
std::string userDataDirectory();

// True when absolutePath names a regular file that nobody but the calling user (or root)
// can replace: the file and every directory from the root down belong to the user or to
// root, none is a symbolic link, and neither group nor others may write to them. A sticky
// directory that others may write (as /tmp) fails too: the path below it is private only
// while it exists, and anybody may create it again once it is gone. "." and ".."
// components are refused.
bool isPrivateFile(const std::string& absolutePath);

}  // namespace platform
