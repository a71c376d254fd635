/*
 * Fills FileStatus from statx, asking for the birth time too, when the headers provide it. It
 * falls back to stat when statx is absent or fails.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<FileStatus> fileStatus(const std::filesystem::path& path) {
    FileStatus status;
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        // Some file systems leave the birth time out of the mask or report it as zero; the status
        // change time stands in then.
        const bool haveBirth = (sx.stx_mask & STATX_BTIME) != 0 && sx.stx_btime.tv_sec != 0;
        status.created = haveBirth ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
        status.modified = sx.stx_mtime.tv_sec;
        status.size = sx.stx_size;
        status.isDirectory = S_ISDIR(sx.stx_mode);
        status.isRegular = S_ISREG(sx.stx_mode);
        status.modifiedNs = sx.stx_mtime.tv_sec * 1'000'000'000LL + sx.stx_mtime.tv_nsec;
        status.changedNs = sx.stx_ctime.tv_sec * 1'000'000'000LL + sx.stx_ctime.tv_nsec;
        return status;
    }
#endif
    // stat has no birth time, so created takes the status change time here as well.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    status.created = st.st_ctime;
    status.modified = st.st_mtime;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isRegular = S_ISREG(st.st_mode);
    status.modifiedNs = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    status.changedNs = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return status;
}

}  // namespace platform
