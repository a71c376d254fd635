/*
 * Checks that the seven priority levels are the only ones accepted, and that setting one shows as
 * the calling thread's own nice value, read back through getpriority with the thread id.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <thread>

#include "platform/NativeThread.h"

namespace pr = platform::priority;

TEST(NativeThread, LoweringAThreadsPriorityIsAlwaysAllowedAndStaysWithThatThread) {
    int niceSeen = -100;
    bool applied = false;
    std::thread worker([&] {
        const platform::ThreadId self = platform::currentThreadId();
        applied = platform::setThreadPriority(self, pr::Lowest);
        niceSeen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    });
    worker.join();
    EXPECT_TRUE(applied);
    // Lowest appears as nice 10 in the worker thread only; the main thread's value stays
    // different, so the change is per thread.
    EXPECT_EQ(niceSeen, 10);
    EXPECT_NE(::getpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentThreadId())), 10);
}

TEST(NativeThread, OnlyTheSevenLevelsAreValid) {
    for (int level : {pr::Idle, pr::Lowest, pr::BelowNormal, pr::Normal, pr::AboveNormal,
                      pr::Highest, pr::TimeCritical}) {
        EXPECT_TRUE(platform::isValidThreadPriority(level)) << level;
    }
    // Values between and beyond the levels are rejected, and setThreadPriority refuses them as
    // well.
    for (int level : {-16, -14, -3, 3, 14, 16}) {
        EXPECT_FALSE(platform::isValidThreadPriority(level)) << level;
        EXPECT_FALSE(platform::setThreadPriority(platform::currentThreadId(), level)) << level;
    }
}
