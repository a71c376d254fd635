/*
 * Keeps one temporary directory per process in a function-local static, so the first call of
 * either function creates it and static destruction at exit removes it with its contents.
 * EmptyTempDirectory clears the contents between runs and keeps the directory.
 */
#include "FuzzTempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fuzzsupport {
namespace {

struct Directory {
    Directory() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "veltrix-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable
        // string; on failure the constructor throws and no path is stored.
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path = templ;
    }
    ~Directory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

Directory& directory() {
    static Directory d;
    return d;
}

}  // namespace

const std::filesystem::path& TempDirectory() {
    return directory().path;
}

void EmptyTempDirectory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory().path, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzzsupport
