#pragma once
// The operating-system side of a worker thread: its kernel id, its priority and the name
// that debuggers and `top -H` show.
//
// Thread safety: every function may be called from any thread.

#include <string>

namespace platform {

// The kernel's id of a thread of this process (what `ps -L` lists).
using ThreadId = int;

ThreadId currentThreadId();

// Priority levels in the numbering the suite's callers use.
namespace priority {
inline constexpr int Idle = -15;
inline constexpr int Lowest = -2;
inline constexpr int BelowNormal = -1;
inline constexpr int Normal = 0;
inline constexpr int AboveNormal = 1;
inline constexpr int Highest = 2;
inline constexpr int TimeCritical = 15;
}  // namespace priority

// True for the seven levels above.
bool isValidThreadPriority(int level);

// Applies a level to a thread of this process: time critical through round-robin
// scheduling, the others as the thread's nice value (idle 19 ... highest -10). Returns false
// when the level is not valid or the system refuses it, which it does for raising the
// priority without the right to (CAP_SYS_NICE or RLIMIT_NICE); callers treat that as "not
// allowed here" and go on.
bool setThreadPriority(ThreadId thread, int level);

// Names the calling thread; the system keeps the first 15 bytes.
void setCurrentThreadName(const std::string& name);

}  // namespace platform
