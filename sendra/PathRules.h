#pragma once
// The path rules of the command line and of the directory settings: normalisation,
// resolution of relative names against the program's directory, and the directory checks
// whose results the start-up code and the main window turn into messages.
//
// The text rules take a path style so that the Windows form (backslashes, drives, shares)
// and the POSIX form can both be checked on any machine; the file-system checks always use
// the native form.

#include <string>
#include <string_view>

#include "platform/NativeStyle.h"

namespace sendra {

using platform::PathStyle;

// Normalises a path without asking the file system:
// Windows form: "/" becomes "\"; ":\..\" becomes ":\" (nothing climbs above a drive root)
// and "...\" becomes "..\..\"; paths of at most two characters and paths that begin with
// "." are returned as they now stand; doubled backslashes are made single from the third
// character on (a leading "\\" of a share stays); "\.\" becomes "\"; a ".." segment from
// the third character on is removed together with the segment before it (a drive keeps its
// backslash); trailing "." characters, then trailing backslashes are stripped.
// POSIX form: the same steps with "/" (a ".." segment at the root is dropped, "..." is an
// ordinary name, a trailing dot belongs to the name, doubled slashes are made single
// everywhere, and "/" stays "/").
std::string NormalizePath(std::string path, const PathStyle& style = platform::kNativeStyle);

// A path is relative unless it starts with the separator (POSIX), or, in the Windows form,
// starts with "\\" or has a drive letter.
bool IsRelativePath(std::string_view path, const PathStyle& style = platform::kNativeStyle);

// The command line's path resolution. POSIX form: a relative path is taken relative to
// currentDirectory, as every program there does, and normalised (an empty currentDirectory
// leaves it as it is). Windows form: a relative path given to a program started as
// "sendra.exe" is taken relative to programDirectory (which ends with a separator) and
// normalised, as Windows callers that start it by that name expect. Any other path comes
// back unchanged.
std::string ResolvePath(const std::string& path, bool startedAsSendra,
                        const std::string& programDirectory, const std::string& currentDirectory,
                        const PathStyle& style = platform::kNativeStyle);

// Whether argv[0] names the program "sendra": in the Windows form its lower-cased text
// contains "sendra.exe", in the POSIX form its file name is "sendra" in any case.
bool IsStartedAsSendra(std::string_view argv0, const PathStyle& style = platform::kNativeStyle);

// The part after the last separator (the Windows form also splits at '/' and after "X:").
std::string FileNameOf(std::string_view path, const PathStyle& style = platform::kNativeStyle);
// The part up to and including the last separator; "" when there is none.
std::string DirectoryOf(std::string_view path, const PathStyle& style = platform::kNativeStyle);
// The file name without its extension in the Windows form; on POSIX, where extensions are
// no part of a program's name, the whole file name.
std::string FileTitleOf(std::string_view path, const PathStyle& style = platform::kNativeStyle);

// path with one separator at its end (nothing added to an empty path).
std::string WithTrailingSeparator(std::string path,
                                  const PathStyle& style = platform::kNativeStyle);

// Results of the directory checks.
enum DirectoryCheckResult : int {
    DIR_OK = 0,         // an existing directory that is writable
    DIR_NOT_FOUND = 1,  // nothing found (or not reachable)
    DIR_READONLY = 2,   // an existing directory without write permission
    DIR_IS_FILE = 3,    // a file of that name
    DIR_IS_DEVICE = 4,  // a device, pipe or socket of that name
};

// Trailing separators are stripped (the root stays) and the path is looked up.
int CheckDirectory(std::string path);

// CheckDirectory; when nothing was found, every directory prefix of the path and the path
// itself are created in turn, and the result is that of a second check.
int CheckOrCreateDirectory(const std::string& path);

}  // namespace sendra
