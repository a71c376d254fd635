#pragma once
// Waiting for a file descriptor together with events, so that every blocking step of a
// device (read, write, drain, connect) ends as soon as an abort or stop event is set.

#include <initializer_list>
#include <span>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/SysError.h"

namespace platform {

// The readiness bits of waitFd and FdWaitResult::revents (the system's poll() values).
inline constexpr short kFdReadable = 0x001;
inline constexpr short kFdWritable = 0x004;
inline constexpr short kFdError = 0x008;
inline constexpr short kFdHangUp = 0x010;

struct FdWaitResult {
    enum class Kind { FdReady, EventSet, TimedOut, Failed };
    Kind kind = Kind::TimedOut;
    short revents = 0;   // poll() bits of the descriptor when kind is FdReady
    int event = -1;      // index of the event that was set when kind is EventSet
    SysError error = 0;  // when kind is Failed

    bool fdReady() const { return kind == Kind::FdReady; }
};

// Waits until fd reports one of `events` (kFdReadable/kFdWritable; kFdError and kFdHangUp always
// count), until one of `wake` is set, or until `timeout` has passed on the system clock.
// A negative timeout (or one beyond a day) waits for ever; fd < 0 waits for the events only. Events
// are checked first, so a set abort event wins over a ready descriptor. An auto-reset event that
// wakes the wait is consumed.
FdWaitResult waitFd(int fd, short events, std::span<Event* const> wake, Duration timeout);

inline FdWaitResult waitFd(int fd, short events, std::initializer_list<Event*> wake,
                           Duration timeout) {
    return waitFd(fd, events, std::span<Event* const>(wake.begin(), wake.size()), timeout);
}

}  // namespace platform
