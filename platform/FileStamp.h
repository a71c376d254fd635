#pragma once
// Size and times of a file, enough to tell whether a program wrote to it: the status change
// time moves on every write, even when the program then sets the modification time back.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool regular = false;

    bool operator==(const FileStamp&) const = default;
};

// Nothing when the file does not exist or cannot be examined. Symbolic links are not
// followed.
std::optional<FileStamp> fileStamp(const std::string& path);

}  // namespace platform
