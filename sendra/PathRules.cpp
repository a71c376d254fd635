/*
 * Normalizes and splits paths by text alone, in two styles: drive letters with a backslash (where
 * '/' also counts as a separator), or POSIX. NormalizePath picks the style's normalizer, which
 * collapses doubled separators and "." and ".." segments. ResolvePath joins a relative path to the
 * program or current directory and then normalizes it. Only CheckDirectory and
 * CheckOrCreateDirectory touch the file system.
 */
#include "sendra/PathRules.h"

#include <algorithm>
#include <cctype>

#include "platform/FileSystem.h"

namespace sendra {
namespace {

// Replaces every occurrence of from by to, starting over until none is left.
void replaceAll(std::string& s, std::string_view from, std::string_view to,
                std::size_t startAt = 0) {
    // Each search restarts at startAt, so a match formed by a replacement is replaced too: "///"
    // with "//" to "/" ends as "/". To must not contain from, or the loop never ends.
    for (std::size_t pos = s.find(from, startAt); pos != std::string::npos;
         pos = s.find(from, startAt)) {
        s.replace(pos, from.size(), to);
    }
}

bool isSeparator(char c, const PathStyle& style) {
    return c == style.separator || (style.driveLetters && c == '/');
}

bool hasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Removes each ".." segment that starts at or after minStart together with the segment
// before it. A ".." whose preceding segment is itself ".." cannot be resolved by text and
// stays; nothing climbs above a root ("/" or a drive's "X:\").
void removeParentSegments(std::string& s, char sep, std::size_t minStart, bool drives) {
    const std::string parent = std::string(1, sep) + "..";
    std::size_t from = minStart;
    for (;;) {
        const std::size_t i = s.find(parent, from);
        if (i == std::string::npos) return;
        const std::size_t end = i + 3;
        if (end < s.size() && s[end] != sep) {  // "..name" is an ordinary name
            from = i + 1;
            continue;
        }
        from = minStart;
        // "/../a" becomes "/a", and "/.." becomes "/".
        if (i == 0) {  // the root's parent is the root
            s.erase(0, 3);
            if (s.empty() || s[0] != sep) s.insert(0, 1, sep);
            continue;
        }
        // For "/a/b/../c", i=4 and p=2; the segment "b" is not "..", so erase(2,5) leaves "/a/c".
        const std::size_t p = s.rfind(sep, i - 1);
        const std::size_t segmentStart = p == std::string::npos ? 0 : p + 1;
        if (s.compare(segmentStart, i - segmentStart, "..") == 0) {
            from = i + 1;
            continue;
        }
        if (p != std::string::npos) {
            s.erase(p, end - p);
            const bool root = p == 0 || (drives && p == 2 && hasDrive(s));
            // "/a/.." erases to "" and gets its "/" back.
            if (root && (s.size() == p || s[p] != sep)) s.insert(p, 1, sep);
        } else if (drives && i == 2 && hasDrive(s)) {
            s.erase(2, 3);  // "X:\.." is the drive's root
            if (s.size() == 2) s += sep;
        } else {
            // The first segment of a relative path goes with its separator.
            s.erase(0, end < s.size() ? end + 1 : end);
            if (s.empty()) s = ".";
        }
    }
}

void stripTrailing(std::string& s, char c, std::size_t keep) {
    while (s.size() > keep && s.back() == c) s.pop_back();
}

std::string normalizeWindows(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    replaceAll(s, ":\\..\\", ":\\");
    // "...\" is read as two levels up.
    replaceAll(s, "...\\", "..\\..\\");
    // Short paths and paths starting with '.' get no further cleanup.
    if (s.size() <= 2 || s.front() == '.') return s;
    // Starting at 2 keeps the leading "\\" of a share.
    replaceAll(s, "\\\\", "\\", 2);
    replaceAll(s, "\\.\\", "\\");
    removeParentSegments(s, '\\', 2, true);
    // Trailing dots go first, then backslashes; with keep 0, "C:\" ends as "C:".
    stripTrailing(s, '.', 0);
    stripTrailing(s, '\\', 0);
    return s;
}

std::string normalizePosix(std::string s) {
    while (s.rfind("/../", 0) == 0) s.erase(0, 3);
    if (s == "/..") s = "/";
    if (s.size() <= 2 || s.front() == '.') return s;
    replaceAll(s, "//", "/");
    replaceAll(s, "/./", "/");
    removeParentSegments(s, '/', 0, false);
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "/.") == 0) s.pop_back();
    // Keeping one character means "/" survives.
    stripTrailing(s, '/', 1);
    return s;
}

}  // namespace

std::string NormalizePath(std::string path, const PathStyle& style) {
    return style.driveLetters ? normalizeWindows(std::move(path)) : normalizePosix(std::move(path));
}

bool IsRelativePath(std::string_view path, const PathStyle& style) {
    // An empty path counts as relative.
    if (!style.driveLetters) return path.empty() || path.front() != '/';
    const bool share =
        path.size() >= 2 && isSeparator(path[0], style) && isSeparator(path[1], style);
    return !share && !hasDrive(path);
}

std::string ResolvePath(const std::string& path, bool startedAsSendra,
                        const std::string& programDirectory, const std::string& currentDirectory,
                        const PathStyle& style) {
    if (!IsRelativePath(path, style)) return path;
    if (style.driveLetters) {
        // programDirectory is joined as it is, so it must end with a separator. When not started
        // as sendra, a relative path stays relative.
        return startedAsSendra ? NormalizePath(programDirectory + path, style) : path;
    }
    if (currentDirectory.empty()) return path;
    return NormalizePath(WithTrailingSeparator(currentDirectory, style) + path, style);
}

bool IsStartedAsSendra(std::string_view argv0, const PathStyle& style) {
    // Drive style looks for "sendra.exe" anywhere in argv0; POSIX style needs the file name to be
    // exactly "sendra". Case is ignored in both.
    std::string lower = style.driveLetters ? std::string(argv0) : FileNameOf(argv0, style);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return style.driveLetters ? lower.find("sendra.exe") != std::string::npos : lower == "sendra";
}

std::string FileNameOf(std::string_view path, const PathStyle& style) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i], style)) start = i + 1;
    }
    // "C:file" gives "file".
    if (start == 0 && style.driveLetters && hasDrive(path)) start = 2;
    return std::string(path.substr(start));
}

std::string DirectoryOf(std::string_view path, const PathStyle& style) {
    const std::string name = FileNameOf(path, style);
    // The directory keeps its trailing separator: "/a/b.txt" gives "/a/".
    return std::string(path.substr(0, path.size() - name.size()));
}

std::string FileTitleOf(std::string_view path, const PathStyle& style) {
    std::string name = FileNameOf(path, style);
    if (style.driveLetters) {
        // dot > 0 keeps ".profile" whole; only drive style removes an extension.
        if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    }
    return name;
}

std::string WithTrailingSeparator(std::string path, const PathStyle& style) {
    if (!path.empty() && !isSeparator(path.back(), style)) path += style.separator;
    return path;
}

int CheckDirectory(std::string path) {
    stripTrailing(path, '/', 1);
    const platform::PathInfo info = platform::inspectPath(path);
    switch (info.kind) {
        case platform::PathKind::Directory:
            return info.writable ? DIR_OK : DIR_READONLY;
        case platform::PathKind::File:
            return DIR_IS_FILE;
        case platform::PathKind::Device:
            return DIR_IS_DEVICE;
        case platform::PathKind::Missing:
            break;
    }
    return DIR_NOT_FOUND;
}

int CheckOrCreateDirectory(const std::string& path) {
    const int first = CheckDirectory(path);
    if (first != DIR_NOT_FOUND) return first;
    // For "/a/b/c", "/a" and "/a/b" are made, then the path itself. The search starts at 1 so the
    // root prefix is never tried. The second CheckDirectory decides the result.
    for (std::size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1)) {
        platform::makeDirectory(path.substr(0, i));
    }
    platform::makeDirectory(path);
    return CheckDirectory(path);
}

}  // namespace sendra
