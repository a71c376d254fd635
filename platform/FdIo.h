#pragma once
// Whole-buffer reads and writes on a file descriptor, retried on EINTR. For the platform
// layer's own use.

#include <string>
#include <string_view>

namespace platform {

// Writes all of data; false (errno set) on an error.
bool writeAll(int fd, std::string_view data);

// Appends everything up to end of file to out; false (errno set) on an error.
bool readAll(int fd, std::string& out);

}  // namespace platform
