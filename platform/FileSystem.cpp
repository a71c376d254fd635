/*
 * Answers the path questions of the platform layer with direct POSIX calls: the current directory,
 * what a path is, directory listings, file-name escaping and the XDG base directories. It also
 * tells whether a file's whole directory chain is owned and writable only by the user or root. No
 * function keeps state between calls.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/OpenFile.h"

namespace platform {

std::string currentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            // getcwd fills only part of the buffer; cutting at the first NUL drops the padding.
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        // ERANGE means the path did not fit. The buffer doubles from 256 bytes; once a 2 MiB try
        // fails, the size exceeds 1 << 20 and an empty string is returned.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

PathInfo inspectPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    PathInfo info;
    if (S_ISDIR(st.st_mode)) {
        info.kind = PathKind::Directory;
    } else if (S_ISREG(st.st_mode)) {
        info.kind = PathKind::File;
    } else {
        info.kind = PathKind::Device;
    }
    // AT_EACCESS checks with the effective user and group, the ones open() uses, rather than the
    // real ones.
    info.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return info;
}

bool makeDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::vector<DirectoryEntry> listDirectory(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return entries;
    const std::string prefix =
        directory.empty() || directory.back() == '/' ? directory : directory + '/';
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isRegularFile = e->d_type == DT_REG;
        bool isForeignLink = false;
        // d_type may be DT_UNKNOWN on some file systems. Then, and for links, lstat tells whether
        // the entry itself is a link and stat tells what it leads to; a dangling link fails stat
        // and counts as no regular file.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat link {};
            isForeignLink = ::lstat((prefix + name).c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                            !isTrustedOwner(link.st_uid);
            struct stat st {};
            const bool known = ::stat((prefix + name).c_str(), &st) == 0;
            isRegularFile = known && S_ISREG(st.st_mode);
        }
        entries.push_back({name, isRegularFile, isForeignLink});
    }
    return entries;
}

std::string safeFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (safe) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // Each unsafe byte becomes '%' and two upper-case hex digits, e.g. '/' gives %2F.
            // Since '%' itself becomes %25, no two names map to the same result.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    // This way ".." becomes %2E., and no result is a hidden file or a directory reference.
    if (!out.empty() && out.front() == '.') out.replace(0, 1, "%2E");
    return out;
}

namespace {

// An XDG base directory: the variable when it holds an absolute path, else the home
// directory (from HOME, else the user database) followed by the fallback.
std::string xdgBaseDirectory(const char* variable, const char* belowHome) {
    const char* xdg = std::getenv(variable);
    // A relative or empty value is ignored and the home directory is used instead.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr ? home : "";
    if (base.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            base = pw->pw_dir;
        }
    }
    if (base.empty()) return {};
    return base + belowHome;
}

}  // namespace

std::string userConfigDirectory() {
    return xdgBaseDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string userStateDirectory() {
    return xdgBaseDirectory("XDG_STATE_HOME", "/.local/state");
}

std::string userDataDirectory() {
    return xdgBaseDirectory("XDG_DATA_HOME", "/.local/share");
}

bool canEnterDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool isPrivateFile(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') return false;
    const uid_t me = ::geteuid();
    std::string current = "/";
    std::size_t start = 1;
    while (true) {
        struct stat st {};
        // Each step uses lstat, so a symbolic link anywhere in the path fails rather than being
        // followed.
        if (::lstat(current.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
        if (st.st_uid != 0 && st.st_uid != me) return false;
        // The sticky bit keeps others from an entry that exists, not from a name that is
        // free: once the entry goes (a deleted build tree, a temp cleaner, a reboot),
        // anybody who may write the folder can create the same path.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
        // start passes the string's end only after the last component was appended, so this stat
        // is of the full path. E.g. "/a/f" checks /, then /a, then /a/f, which must be a regular
        // file.
        if (start > absolutePath.size()) return S_ISREG(st.st_mode);
        if (!S_ISDIR(st.st_mode)) return false;
        std::size_t end = absolutePath.find('/', start);
        if (end == std::string::npos) end = absolutePath.size();
        const std::string part = absolutePath.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (current.size() > 1) current += '/';
        current += part;
        start = end + 1;
    }
}

}  // namespace platform
