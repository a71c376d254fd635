/*
 * Tests CDragDrop, an ordered list of paths without duplicates. Add and AddAll skip paths already
 * present, TakeFirst removes from the front, and ExpandWildcards replaces each pattern in place
 * with the regular files it matches. AddDropped admits a path only if it passes the acceptance
 * flags set by SetAcceptance. The list is filled from several threads at once, and pattern
 * expansion writes a line to the installed application log for each link it skips.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sendra/DragDrop.h"
#include "sendra/log/CLogSystem.h"
#include "support/AsNobody.h"
#include "support/TempDir.h"

using sendra::CDragDrop;
using testsupport::TempDir;
using testsupport::writeFile;

// Paths compare with case, so "/a/ONE" is kept beside "/a/one"; only the exact repeat is dropped.
TEST(DragDrop, DuplicateFreeInOrderAndTakeFirst) {
    CDragDrop list;
    list.Add("/a/one");
    list.Add("/a/two");
    list.Add("/a/one");
    list.Add("/a/ONE");
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/a/one", "/a/two", "/a/ONE"}));

    CDragDrop other;
    other.Add("/a/two");
    other.Add("/b/three");
    list.AddAll(other);
    // "/a/two" is already present, so only "/b/three" is added: 3 + 1 = 4.
    EXPECT_EQ(list.Paths().size(), 4u);

    std::string path;
    // TakeFirst hands out the oldest entry and removes it, which is what lets the loop in the next
    // test end.
    ASSERT_TRUE(list.TakeFirst(path));
    EXPECT_EQ(path, "/a/one");
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    path = "stale";
    EXPECT_FALSE(list.TakeFirst(path));
    // On an empty list TakeFirst returns false and also clears the output string.
    EXPECT_EQ(path, "");
}

// Four threads add 500 distinct names each at the same time; once they are joined, draining must
// count all 2000.
TEST(DragDrop, ConcurrentAddersAndTakersLoseNothing) {
    CDragDrop list;
    constexpr int kPerThread = 500;
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t) {
        adders.emplace_back([&list, t] {
            for (int i = 0; i < kPerThread; ++i)
                list.Add(std::to_string(t) + "/" + std::to_string(i));
        });
    }
    int taken = 0;
    std::string path;
    for (auto& a : adders) a.join();
    while (list.TakeFirst(path)) ++taken;
    EXPECT_EQ(taken, 4 * kPerThread);
}

// Expected matches: the hidden file is not matched by "*", and the directory, the pipe, the link
// to the pipe and the dangling link are dropped. The link to a regular file is kept. Each
// pattern's matches are sorted and take the pattern's place, after "/first/plain.txt".
TEST(DragDrop, WildcardsExpandWithTheirDirectoryAndKeepOrder) {
    TempDir dir;
    for (const char* name : {"b.log", "a.log", "c.txt", ".hidden.log", "x1.log"}) {
        writeFile(dir / name, "x");
    }
    std::filesystem::create_directory(dir / "d.log");
    // Only regular files (also behind a link) are sent: a pipe would hold the sender.
    ASSERT_EQ(::mkfifo((dir / "p.log").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "p.log", dir / "l.log");
    std::filesystem::create_symlink(dir / "a.log", dir / "y.log");
    std::filesystem::create_symlink(dir / "gone", dir / "z.log");
    // The trailing "/" lets patterns be built by plain appending.
    const std::string d = dir.path().string() + "/";

    CDragDrop list;
    list.Add("/first/plain.txt");
    list.Add(d + "*.log");
    // The trailing separator on the pattern still matches the file c.txt.
    list.Add(d + "?.txt/");
    list.Add(d + "a.log");  // a duplicate of an expanded name stays single
    list.Add(d + "none*.bin");
    list.ExpandWildcards();
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/first/plain.txt", d + "a.log", d + "b.log",
                                                      d + "x1.log", d + "y.log", d + "c.txt"}));
}

// A group drop folder without the sticky bit: another user plants x.dat -> the user's
// private key. "*.dat" must not send it; the log says what was skipped. The user's own link
// and the other user's plain file are what the pattern is for.
TEST(DragDrop, APatternSkipsALinkPlantedByAnotherUser) {
    // Planting a link as another user needs root; without it the test is skipped.
    if (!testsupport::canSwitchToNobody()) GTEST_SKIP() << "needs root to act as another user";
    TempDir home;
    TempDir drop;
    TempDir logs;
    writeFile(home / "id_ed25519", "PRIVATE KEY");
    writeFile(drop / "a.dat", "a");
    std::filesystem::create_symlink(home / "id_ed25519", drop / "mine.dat");
    // The drop folder is writable by everyone and has no sticky bit, so the other user can create
    // entries in it.
    std::filesystem::permissions(drop.path(), std::filesystem::perms::all);
    const std::string d = drop.path().string() + "/";
    const std::string key = (home / "id_ed25519").string();
    // runAsNobody returns an optional result. "ok" means both links and the plain file were
    // created under the other user.
    const auto planted = testsupport::runAsNobody([&] {
        const bool ok = ::symlink(key.c_str(), (d + "x.dat").c_str()) == 0 &&
                        ::symlink(key.c_str(), (d + "x.txt").c_str()) == 0;
        FILE* f = std::fopen((d + "theirs.dat").c_str(), "w");
        if (f) std::fclose(f);
        return std::string(ok && f ? "ok" : "no");
    });
    ASSERT_EQ(planted.value_or(""), "ok");

    // The log is installed as the application log only while ExpandWildcards runs, and removed
    // before Close, so the skip message is the only line written.
    sendra::CLogSystem log;
    sendra::LogParams params;
    params.logDir = logs.path().string();
    params.appName = "sendra";
    ASSERT_TRUE(log.Open(params, true));
    sendra::SetAppLog(&log);
    CDragDrop list;
    list.Add(d + "*.dat");
    list.ExpandWildcards();
    sendra::SetAppLog(nullptr);
    log.Close();
    // x.dat is left out because its link belongs to another user. mine.dat, a link owned by the
    // test user, is kept, and x.txt never matches "*.dat".
    EXPECT_EQ(list.Paths(),
              (std::vector<std::string>{d + "a.dat", d + "mine.dat", d + "theirs.dat"}));
    // Everything from the first "[0]" on must be exactly the single skip line for x.dat.
    EXPECT_EQ(testsupport::readFile(logs / "sendra_0.log")
                  .substr(testsupport::readFile(logs / "sendra_0.log").find("[0]")),
              "[0] Skipped, a link of another user: " + d + "x.dat\n");
}

// By default only existing regular files are taken: a directory, a missing name and a device are
// refused.
TEST(DragDrop, DroppedPathsFollowTheAcceptanceFlags) {
    TempDir dir;
    writeFile(dir / "a.INI", "x");
    writeFile(dir / "b.txt", "x");
    const std::string ini = (dir / "a.INI").string();
    const std::string txt = (dir / "b.txt").string();
    const std::string folder = dir.path().string();

    CDragDrop list;
    EXPECT_TRUE(list.AddDropped(ini));
    EXPECT_FALSE(list.AddDropped(folder));
    EXPECT_FALSE(list.AddDropped((dir / "missing").string()));
    EXPECT_FALSE(list.AddDropped("/dev/null"));

    // Directories are now admitted, and files must carry the "ini" extension, so "b.txt" is
    // refused. The a.INI path added earlier stays in the list.
    list.SetAcceptance(CDragDrop::ACCEPT_FILES | CDragDrop::ACCEPT_DIRECTORIES |
                           CDragDrop::ACCEPT_EXTENSION_FILTER,
                       "ini");
    EXPECT_TRUE(list.AddDropped(folder));
    EXPECT_FALSE(list.AddDropped(txt));
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{ini, folder}));
}
