#pragma once
// A new file under a name nobody else chose: for data that must not appear under its real
// name until it is complete.

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

struct UniqueFile {
    std::FILE* stream = nullptr;  // open for writing and reading back ("w+b"), close-on-exec;
                                  // null on failure
    int error = 0;                // errno of the failure
    std::filesystem::path path;
};

// Creates a new, empty regular file "<prefix><random>" in directory with the usual
// permissions (0666 less the umask). Never opens an existing file or follows a link.
UniqueFile createUniqueFile(const std::filesystem::path& directory, const std::string& prefix);

// Renames from to to unless to exists; false with errno set otherwise (EEXIST when it does).
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
