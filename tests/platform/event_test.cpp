/*
 * Checks platform::Event in manual and auto reset modes: a zero timeout polls without blocking,
 * manual events stay set, and auto events hand one set to one taker. It also checks that isSet
 * matches the readability of the descriptor returned by fd() after any mix of set, reset and
 * tryConsume, and that waitAny reports the list position of the signalled event or -1.
 * VirtualClock sleeps advance only virtual time, which a Stopwatch bound to that clock measures.
 * fromErrno maps errno values to the suite's error numbers, and errorText gives each one a
 * message.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/SysError.h"

using namespace std::chrono_literals;
using platform::Event;

// A zero timeout only polls, and a successful wait does not clear a manual event.
TEST(Event, ManualResetStaysSetUntilReset) {
    Event e(Event::Reset::Manual);
    EXPECT_FALSE(e.wait(0ms));
    e.set();
    EXPECT_TRUE(e.wait(0ms));
    EXPECT_TRUE(e.wait(0ms));
    e.reset();
    EXPECT_FALSE(e.isSet());
}

// isSet() answers without a system call; it must still agree with the descriptor that
// waits poll, whatever the order of sets, resets and takes.
TEST(Event, IsSetAgreesWithTheDescriptorThatWaitsPoll) {
    // A zero poll timeout means the check never blocks; readable means set.
    auto readable = [](const Event& e) {
        pollfd p{e.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    };
    enum Op { Set, Reset, Consume };
    const struct {
        Event::Reset kind;
        std::vector<Op> ops;
        bool consumed;  // what the last tryConsume answered
        bool set;
    } cases[] = {
        {Event::Reset::Manual, {Set}, false, true},
        {Event::Reset::Manual, {Set, Set, Reset}, false, false},
        {Event::Reset::Manual, {Reset, Set}, false, true},
        {Event::Reset::Auto, {Set, Set, Consume}, true, false},
        {Event::Reset::Auto, {Set, Consume, Consume}, false, false},
        {Event::Reset::Auto, {Set, Consume, Set}, true, true},
    };
    for (const auto& c : cases) {
        Event e(c.kind);
        bool consumed = false;
        for (Op op : c.ops) {
            if (op == Set) e.set();
            if (op == Reset) e.reset();
            if (op == Consume) consumed = e.tryConsume();
        }
        // The index is found by pointer arithmetic on the array, to label each case.
        const std::size_t index = &c - cases;
        EXPECT_EQ(consumed, c.consumed) << "case " << index;
        EXPECT_EQ(e.isSet(), c.set) << "case " << index;
        EXPECT_EQ(readable(e), c.set) << "case " << index;
    }
}

// The 20 ms pause gives both threads time to be waiting. One set wakes exactly one of them, and
// the other times out after 300 ms. The event is clear afterwards because the waiter took the set.
TEST(Event, AutoResetWakesExactlyOneWaiter) {
    Event e(Event::Reset::Auto);
    std::atomic<int> woken{0};
    std::thread a([&] { if (e.wait(300ms)) ++woken; });
    std::thread b([&] { if (e.wait(300ms)) ++woken; });
    std::this_thread::sleep_for(20ms);
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(e.isSet());
}

// With nothing set, the call times out with -1. Once abort is set, the answer is 0, its position
// in the list.
TEST(Event, WaitAnyReportsFirstSignalledAndTimesOut) {
    Event abort, data;
    EXPECT_EQ(Event::waitAny({&abort, &data}, 10ms), -1);
    data.set();
    EXPECT_EQ(Event::waitAny({&abort, &data}, 10ms), 1);
    abort.set();
    EXPECT_EQ(Event::waitAny({&abort, &data}, 10ms), 0);
}

// wait() with no timeout blocks until the other thread's set arrives.
TEST(Event, SetFromAnotherThreadEndsAnEndlessWait) {
    Event e;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        e.set();
    });
    EXPECT_TRUE(e.wait());
    t.join();
}

// A Stopwatch given the clock measures virtual time, while the default one measures real time.
// sleepFor(50s) moves only the virtual clock, and advancing to an earlier time leaves it at 50 s.
TEST(VirtualClock, SleepCostsNoRealTime) {
    platform::VirtualClock clock;
    platform::Stopwatch real;
    platform::Stopwatch virt(clock);
    clock.sleepFor(50s);
    EXPECT_NEAR(virt.elapsedSeconds(), 50.0, 1e-9);
    EXPECT_LT(real.elapsedSeconds(), 1.0);
    clock.advanceTo(10s);  // never goes back
    EXPECT_NEAR(virt.elapsedSeconds(), 50.0, 1e-9);
}

// An errno the table lacks, such as 12345, becomes 31. Every mapped number has a non-empty text,
// while 0xE0000001 has none.
TEST(SysError, ErrnoMapsToTheSuitesNumbers) {
    struct Case { int e; platform::SysError want; };
    for (auto c : {Case{ENOENT, 2}, Case{EACCES, 5}, Case{EPERM, 5}, Case{EBADF, 6},
                   Case{EINVAL, 87}, Case{ENOSPC, 112}, Case{ECONNREFUSED, 10061},
                   Case{12345, 31}}) {
        EXPECT_EQ(platform::fromErrno(c.e), c.want) << "errno " << c.e;
        EXPECT_FALSE(platform::errorText(c.want).empty()) << c.want;
    }
    EXPECT_EQ(platform::errorText(5), "Access is denied.");
    EXPECT_EQ(platform::errorText(0xE0000001u), "");
}
