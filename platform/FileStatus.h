#pragma once
// Times and size of a file as the diagnostic reports show them.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

namespace platform {

struct FileStatus {
    // When the file was created: its birth time where the file system records one, else
    // the time its status last changed (the closest Linux keeps otherwise).
    std::time_t created = 0;
    std::time_t modified = 0;
    std::uint64_t size = 0;
    bool isDirectory = false;
    bool isRegular = false;
    // In nanoseconds, to tell whether a program wrote to the file: the status change time
    // moves on every write, even when the program then sets the modification time back.
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
};

// nullopt when the file does not exist or cannot be examined; symbolic links are followed.
std::optional<FileStatus> fileStatus(const std::filesystem::path& path);

}  // namespace platform
