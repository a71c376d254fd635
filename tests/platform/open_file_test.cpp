// Opening a file to send: what is checked is what is read, and a name a wildcard found does
// not lead through another user's link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/OpenFile.h"
#include "support/AsNobody.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using platform::FileKind;
using platform::LinkTrust;

namespace {

std::string readAll(std::FILE* stream) {
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

// A name swapped between the check and the open for a link to a named pipe (or a device:
// both act on open, a pipe by releasing a writer that waits for a reader): the pipe must
// never be opened. Another thread swaps the name as fast as it can while the name is
// opened again and again; a writer waiting on the pipe tells whether it ever was.
TEST(OpenFile, ANameSwappedForALinkToAPipeIsNeverOpened) {
    testsupport::TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::writeFile(dir / "name", "data");
    fs::create_symlink(fifo, dir / "swap");
    std::atomic<bool> released{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        released = true;
        if (fd >= 0) ::close(fd);
    });
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, (dir / "name").c_str(), AT_FDCWD, (dir / "swap").c_str(),
                        RENAME_EXCHANGE);
    });
    int regular = 0, refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && !released) {
        const platform::ReadOpen opened = platform::openRegularFile(dir / "name");
        if (opened.stream) {
            ++regular;
            EXPECT_EQ(readAll(opened.stream), "data");
            std::fclose(opened.stream);
        } else if (opened.kind == FileKind::Pipe) {
            ++refused;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(released) << "the pipe was opened";
    EXPECT_GT(regular, 0);
    EXPECT_GT(refused, 0);
    // Lets the writer go.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) ::close(reader);
}

// In a folder others may write (no sticky bit), another user plants a link to the user's
// private file under a name a pattern matches: under LinkTrust::OwnOnly it is not
// followed; the user's own link is, and without the trust rule any link is.
TEST(OpenFile, AnotherUsersLinkIsNotFollowedForAPatternsName) {
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    testsupport::TempDir home;
    testsupport::TempDir drop;
    const fs::path secret = home / "id_ed25519";
    testsupport::writeFile(secret, "PRIVATE KEY");
    fs::permissions(drop.path(), fs::perms::all);  // a drop folder, not sticky
    fs::create_symlink(secret, drop / "mine.dat");
    testsupport::writeFile(drop / "plain.dat", "plain");
    const std::string planted = (drop / "x.dat").string();
    const std::string target = secret.string();
    ASSERT_EQ(testsupport::runAsNobody([&] {
                  return std::string(::symlink(target.c_str(), planted.c_str()) == 0 ? "ok" : "no");
              }).value_or(""),
              "ok");
    const struct {
        const char* name;
        LinkTrust links;
        const char* read;  // nullptr: refused as another user's link
    } cases[] = {
        {"x.dat", LinkTrust::OwnOnly, nullptr},
        {"x.dat", LinkTrust::Any, "PRIVATE KEY"},
        {"mine.dat", LinkTrust::OwnOnly, "PRIVATE KEY"},
        {"plain.dat", LinkTrust::OwnOnly, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ReadOpen opened = platform::openRegularFile(drop / c.name, c.links);
        if (c.read == nullptr) {
            EXPECT_EQ(opened.stream, nullptr);
            EXPECT_EQ(opened.error, 0);
            EXPECT_EQ(opened.kind, FileKind::ForeignLink);
            if (opened.stream) std::fclose(opened.stream);
        } else {
            ASSERT_NE(opened.stream, nullptr) << opened.error;
            EXPECT_EQ(readAll(opened.stream), c.read);
            std::fclose(opened.stream);
        }
    }
}
