#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

TEST(FileSystem, CanEnterDirectoryOnlyForDirectories) {
    testsupport::TempDir dir;
    fs::create_directory(dir / "sub");
    testsupport::writeFile(dir / "file", "x");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    const struct {
        std::string name;
        bool enterable;
    } cases[] = {
        {"sub", true},
        {"link", true},  // a link to a directory is followed
        {"file", false},
        {"missing", false},
        {"file/sub", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::canEnterDirectory((dir / c.name).string()), c.enterable) << c.name;
}
