// The UUCP lock file on real files in a lock directory of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/UucpLock.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

constexpr const char* kDevice = "/dev/ttyUSB7";

std::string pidText(long pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

// A lock without a process id may be one its owner has created and not written yet: while
// it is a few seconds young it holds the port; an old one is taken over. A dead owner's lock
// is taken at once, a living owner's never.
TEST(UucpLock, LockWithoutAnIdIsHonouredWhileYoung) {
    const struct {
        const char* what;
        std::string content;
        fs::file_time_type::duration age;
        bool taken;
    } cases[] = {
        {"empty, just created", "", 0s, false},
        {"a partial id, just created", "   ", 1s, false},
        {"no id, just created", "no pid here\n", 0s, false},
        {"empty, a minute old", "", 60s, true},
        {"no id, a minute old", "no pid here\n", 60s, true},
        {"empty, dated an hour ahead", "", -1h, true},
        {"dead owner, just created", "2147483600\n", 0s, true},
        {"living owner, an hour old", pidText(::getppid()), 1h, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir locks;
        const fs::path file = locks / platform::uucpLockName(kDevice);
        writeFile(file, c.content);
        fs::last_write_time(file, fs::file_time_type::clock::now() - c.age);

        platform::UucpLock lock;
        const platform::SysError got = lock.acquire(kDevice, locks.path().string());

        EXPECT_EQ(got, c.taken ? platform::err::Success : platform::err::AccessDenied);
        EXPECT_EQ(lock.held(), c.taken);
        EXPECT_EQ(readFile(file), c.taken ? pidText(::getpid()) : c.content);
        EXPECT_EQ(entriesOf(locks.path()), std::vector<std::string>{file.filename().string()});
    }
}

// Four bytes are the old binary form only when they are no text id: "499\n" is process
// 499, not 0x0A393934, and a living owner with a short id keeps its port.
TEST(UucpLock, FourByteLockIsTextWhenItReadsAsText) {
    const auto binary = [](std::int32_t pid) {
        return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
    };
    const auto fourBytes = [](long pid) {
        char text[8];
        std::snprintf(text, sizeof text, "%3ld\n", pid);
        return std::string(text);
    };
    // A living process with an id of three digits or fewer: the first such in /proc.
    long shortLiving = 1;  // init, or the namespace's first process
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.size() == 3 && name.find_first_not_of("0123456789") == std::string::npos) {
            shortLiving = std::stol(name);
            break;
        }
    }
    const struct {
        std::string what;
        std::string content;
        bool taken;
    } cases[] = {
        {"text, living owner " + std::to_string(shortLiving), fourBytes(shortLiving), false},
        {"text without a line feed, living owner 1", "   1", false},
        {"binary, living owner", binary(static_cast<std::int32_t>(::getppid())), false},
        {"binary, dead owner", binary(2147483600), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.content.size(), 4u);
        TempDir locks;
        const fs::path file = locks / platform::uucpLockName(kDevice);
        writeFile(file, c.content);
        fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
        platform::UucpLock lock;
        EXPECT_EQ(lock.acquire(kDevice, locks.path().string()),
                  c.taken ? platform::err::Success : platform::err::AccessDenied);
        EXPECT_EQ(readFile(file), c.taken ? pidText(::getpid()) : c.content);
    }
}

// Between the judgement that a lock is stale and its removal another program may remove it
// too and take the port with a fresh lock: that lock must survive, and we must not hold the
// port. Without such a program the stale lock goes and ours takes its place; nothing is
// left beside it either way.
TEST(UucpLock, FreshLockTakenDuringTheTakeoverSurvives) {
    const std::string other = pidText(::getppid());
    for (const bool raced : {true, false}) {
        SCOPED_TRACE(raced ? "another program was quicker" : "nobody else");
        TempDir locks;
        const fs::path file = locks / platform::uucpLockName(kDevice);
        writeFile(file, "2147483600\n");
        platform::UucpLock lock;
        int calls = 0;
        lock.setBeforeStaleRemoval([&] {
            ++calls;
            if (!raced) return;
            fs::remove(file);
            writeFile(file, other);
        });

        const platform::SysError got = lock.acquire(kDevice, locks.path().string());

        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, raced ? platform::err::AccessDenied : platform::err::Success);
        EXPECT_EQ(readFile(file), raced ? other : pidText(::getpid()));
        EXPECT_EQ(entriesOf(locks.path()), std::vector<std::string>{file.filename().string()});
        lock.release();
        EXPECT_EQ(fs::exists(file), raced);
    }
}
