/*
 * Maps the suite's priority levels onto Linux scheduling. TimeCritical moves the thread to
 * round-robin at that policy's lowest real-time priority. Every other valid level first returns
 * the thread to the normal policy if needed, then sets its nice value. Thread ids come from
 * gettid, and those are the ids that sched_setscheduler and setpriority act on for a single
 * thread.
 */
#include "platform/NativeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Normal falls to the default and gives nice 0.
int niceFor(int level) {
    switch (level) {
        case priority::Idle:
            return 19;
        case priority::Lowest:
            return 10;
        case priority::BelowNormal:
            return 5;
        case priority::AboveNormal:
            return -5;
        case priority::Highest:
            return -10;
        default:
            return 0;
    }
}

// Linux schedules threads one by one, so a thread id is accepted where a process id is.
bool setPolicy(ThreadId thread, int policy, int schedPriority) {
    sched_param param{};
    param.sched_priority = schedPriority;
    return ::sched_setscheduler(thread, policy, &param) == 0;
}

}  // namespace

ThreadId currentThreadId() {
    return static_cast<ThreadId>(::syscall(SYS_gettid));
}

bool isValidThreadPriority(int level) {
    // Lowest..Highest covers -2..2 including Normal; with Idle and TimeCritical that makes seven
    // values.
    return (level >= priority::Lowest && level <= priority::Highest) || level == priority::Idle ||
           level == priority::TimeCritical;
}

bool setThreadPriority(ThreadId thread, int level) {
    if (!isValidThreadPriority(level) || thread <= 0) return false;
    if (level == priority::TimeCritical) {
        return setPolicy(thread, SCHED_RR, ::sched_get_priority_min(SCHED_RR));
    }
    // A thread left on round-robin by an earlier TimeCritical call ignores its nice value, so it
    // is moved back to SCHED_OTHER first; if that is refused, the level is not applied.
    if (::sched_getscheduler(thread) != SCHED_OTHER && !setPolicy(thread, SCHED_OTHER, 0)) {
        return false;
    }
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceFor(level)) == 0;
}

// The kernel's thread name holds 16 bytes including the terminator, so at most 15 characters are
// passed.
void setCurrentThreadName(const std::string& name) {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform
