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

// A program that a service file may name: nobody else can put something in its place, now
// or after it is gone. Built in the test's working folder: the system's temporary folder is
// itself writable by others.
TEST(FileSystem, IsPrivateFileOnlyWhereNobodyElseMayWrite) {
    testsupport::TempDir dir(fs::current_path());
    testsupport::writeFile(dir / "probe", "x");
    if (!platform::isPrivateFile((dir / "probe").string()))
        GTEST_SKIP() << "the working folder " << fs::current_path() << " is not private";
    const auto tree = [&dir](const std::string& folder, fs::perms folderMode) {
        fs::create_directories(dir / folder / "bin");
        testsupport::writeFile(dir / folder / "bin" / "prog", "x");
        fs::permissions(dir / folder, folderMode);
        return (dir / folder / "bin" / "prog").string();
    };
    using P = fs::perms;
    const P normal = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    const struct {
        std::string path;
        bool isPrivate;
    } cases[] = {
        {tree("plain", normal), true},
        {tree("group", normal | P::group_write), false},
        {tree("others", normal | P::others_write), false},
        // Its entries stay their owners' while they exist; once the tree is gone, anybody
        // may create it again.
        {tree("sticky", P::all | P::sticky_bit), false},
        {(dir / "plain" / "bin").string(), false},  // a folder, not a file
        {(dir / "plain" / "bin" / ".." / "bin" / "prog").string(), false},
        {(dir / "plain" / "bin" / "missing").string(), false},
        {"relative/prog", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isPrivateFile(c.path), c.isPrivate) << c.path;

    fs::create_symlink(dir / "plain" / "bin" / "prog", dir / "link");
    EXPECT_FALSE(platform::isPrivateFile((dir / "link").string()));
    fs::permissions(dir / "plain" / "bin" / "prog", P::group_write, fs::perm_options::add);
    EXPECT_FALSE(platform::isPrivateFile((dir / "plain" / "bin" / "prog").string()));
}
