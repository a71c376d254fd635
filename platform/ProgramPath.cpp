#include "platform/ProgramPath.h"

namespace platform {

std::filesystem::path programPath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : path;
}

std::filesystem::path programDirectory() {
    return programPath().parent_path();
}

}  // namespace platform
