/*
 * Explains a refused serial device step by step. faccessat with the effective ids confirms that
 * the refusal is EACCES, and stat gives the node's group and mode. The hint is chosen by the first
 * case that matches: the mode denies the group, the process already has the group, the user
 * database has it but the session does not, or else the user must join. Each check queries the
 * system afresh; nothing is cached.
 */
#include "platform/PortPermission.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// sysconf returns -1 when it gives no size, in which case 16384 bytes are used.
std::vector<char> entryBuffer(int sysconfName) {
    const long size = ::sysconf(sysconfName);
    return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

// The group's name, or its number when the user database has none.
std::string groupName(gid_t gid) {
    std::vector<char> buffer = entryBuffer(_SC_GETGR_R_SIZE_MAX);
    struct group entry {};
    struct group* found = nullptr;
    int r;
    // On ERANGE the buffer doubles until it reaches 1 MiB; past that the lookup fails and the gid
    // is shown as a number.
    while ((r = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (r == 0 && found != nullptr && found->gr_name != nullptr) return found->gr_name;
    return std::to_string(gid);
}

bool processHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    // A size of 0 asks only for the number of supplementary groups.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // Only the entries actually returned are searched; if the list grew between the two calls, got
    // is -1 and the result is false.
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the user database puts the effective user into the group: after usermod -aG this
// is true at once, while the running session keeps the groups it started with.
bool userDatabaseHasGroup(gid_t gid) {
    std::vector<char> buffer = entryBuffer(_SC_GETPW_R_SIZE_MAX);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    // When 64 is too few, getgrouplist returns -1 and sets count to the number needed, so the
    // second call uses a buffer of that size.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

std::string modeText(mode_t mode) {
    char text[8];
    // Only the permission and special bits are shown; a node with mode crw-rw---- gives "0660".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string portPermissionHint(const std::string& devicePath) {
    // Empty and relative paths get no hint. Access that is granted, or refused for a reason other
    // than permission (ENOENT for a missing node), also yields "".
    if (devicePath.empty() || devicePath.front() != '/') return {};
    // The effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return {};
    struct stat st {};
    // A node that cannot be stat'ed, for example one removed after the access check, gives "".
    if (::stat(devicePath.c_str(), &st) != 0) return {};

    const std::string group = groupName(st.st_gid);
    const std::string head =
        "No permission to use " + devicePath + ": it belongs to the group " + group + ".";
    // The group needs both the read and the write bit; mode 0640 fails this and leads to the
    // administrator hint.
    const bool groupMayUse = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    if (!groupMayUse) {
        return head + "\nIts mode " + modeText(st.st_mode) +
               " does not let that group read and write it either; the administrator has to "
               "change it (a udev rule with GROUP=\"dialout\", MODE=\"0660\").";
    }
    // Membership is checked before the database, because a process that has the group at once
    // means the group is not the cause.
    if (processHasGroup(st.st_gid)) {
        // The group is not the reason (an access control list or a security module is).
        return head +
               "\nYou are a member of it, yet the system refuses access; ask the "
               "administrator.";
    }
    // The database knows of the group but the running process lacks it, so only a new login will
    // pick it up.
    if (userDatabaseHasGroup(st.st_gid)) {
        return head +
               "\nYou were added to that group after this session began: log out and "
               "log in again.";
    }
    // No route to the group is known, so the user is told to join it.
    return head + "\nJoin it with \"sudo usermod -aG " + group +
           " $USER\", then log out and log in again.";
}

}  // namespace platform
