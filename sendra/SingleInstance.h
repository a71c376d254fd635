#pragma once
// One running sendra per application name and user, and the hand-over of a second start's
// command line to it.
//
// The running program holds an exclusive lock on "<mutex name>.lock" in the user's runtime
// directory for its whole life; once its main window is open it also listens on the local
// socket "<mutex name>.sock" there (mode 0600). A second start of the same name finds the
// lock held, connects to the socket (waiting 2000 ms once when nobody listens yet), sends
// a copy-data message with its forwarded command line and waits at most 3000 ms for the
// answer.
//
// Copy-data message on the socket (numbers 32-bit little-endian): id, size, then size bytes
// of data; the answer is one signed number. A listener takes one message per connection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/InstanceLock.h"
#include "platform/LocalSocket.h"

namespace sendra {

inline constexpr std::chrono::milliseconds kWindowWait{2000};
inline constexpr std::chrono::milliseconds kHandOverTimeout{3000};
// How long a second start waits for an instance that refused its command line because it
// is ending: the ending one saves its settings and stops its port first.
inline constexpr std::chrono::milliseconds kEndingInstanceWait{5000};
// The answer of an instance that is closing: it cannot take the command line, so the
// second start must not end as if it had been handed over (0 and 1 are the ordinary answers).
inline constexpr std::int32_t kCopyDataRefusedEnding = -1;
// Larger messages are refused; a command line of the system's greatest length fits.
inline constexpr std::uint32_t kMaxCopyDataSize = 4u << 20;

// The single-instance name of an application name: both upper-cased with a fixed suffix.
std::string InstanceMutexName(const std::string& applicationName);

enum class SendResult {
    NoListener,  // nothing listens at the path (yet)
    Failed,      // connected, but the message or its answer did not get through in time
    Delivered,   // the listener answered in time
};

// Sends one copy-data message and waits for the answer until the timeout.
SendResult SendCopyData(const std::string& socketPath, std::uint32_t id,
                        const std::vector<std::uint8_t>& data, std::chrono::milliseconds timeout,
                        std::int32_t* answer = nullptr);

// The receiving end, owned by the main window: a thread that accepts connections of the
// same user, reads one message from each (dropping a peer that stalls for longer than the
// hand-over time-out, or announces more than kMaxCopyDataSize), calls the handler and
// sends its answer. The handler runs on the listener's thread, one message at a time; a
// window that must act on its own thread hands the call over and waits for it, at most
// kHandOverTimeout (the sender gives up then anyway, as it would with a hung window), and
// answers 0 when that passed. Stop() waits for a handler in progress, so the window's
// thread may call it only because that wait is bounded.
// What a handler answers, and the work that follows the answer: the sender waits only for
// the answer (at most kHandOverTimeout), so work that grows with the message (adding a
// long file list) runs after the answer has gone, on the listener's thread, before the
// next message is taken.
struct CopyDataReply {
    // Not explicit: a handler with nothing to do after its answer returns the number alone.
    CopyDataReply(std::int32_t a = 0, std::function<void()> then = {})
        : answer(a), afterAnswer(std::move(then)) {}
    std::int32_t answer;
    std::function<void()> afterAnswer;
};

class CopyDataListener {
public:
    using Handler = std::function<CopyDataReply(std::uint32_t id, std::vector<std::uint8_t> data)>;

    CopyDataListener() = default;
    ~CopyDataListener() { Stop(); }
    CopyDataListener(const CopyDataListener&) = delete;
    CopyDataListener& operator=(const CopyDataListener&) = delete;

    // Listens at socketPath (whatever is there is replaced: the caller holds the instance
    // lock) and starts the thread.
    platform::SysError Start(const std::string& socketPath, Handler handler);
    // Ends the thread (after the message in hand, if any) and removes the socket.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void run();
    void serve(platform::LocalStream& stream);

    platform::LocalListener m_listener;
    platform::Event m_stop{platform::Event::Reset::Manual};
    Handler m_handler;
    std::thread m_thread;
};

// The single-instance rule of one start.
class SingleInstance {
public:
    enum class Result {
        FirstInstance,  // no other instance runs: this process holds the lock now
        HandedOver,     // the command line went to the running instance: end with 0
        NotReachable,   // an instance runs but could not be reached: end with 1
    };
    // The running instance is one that is ending when it refuses the hand-over; this start
    // then waits for its lock (at most kEndingInstanceWait) and runs as the first instance.
    // While no window listens yet, the lock is watched too: an instance that ends in the
    // meantime leaves its place to this start.

    explicit SingleInstance(const std::string& applicationName);

    // Takes the lock, or hands argv (argv[0] first) over to the instance that holds it.
    // When the user's runtime directory or the lock file cannot be used, the rule cannot
    // be applied: the start goes on as the first instance and Notes() say why. A runtime
    // directory passed over because another user could have planted it is noted as well.
    Result Apply(const std::vector<std::string>& argv,
                 platform::Clock& clock = platform::systemClock());

    const std::string& MutexName() const { return m_mutexName; }
    // Where the main window's listener is to listen; "" when there is no runtime directory.
    const std::string& SocketPath() const { return m_socketPath; }
    bool HoldsLock() const { return m_lock.held(); }
    // What the log's level 1 should say about the rule, one line each.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    void addNote(std::string text) { m_notes.push_back(std::move(text)); }
    // Tries the lock until it is taken (true) or the time is up.
    bool waitForLock(platform::Clock& clock, std::chrono::milliseconds limit);

    std::string m_mutexName;
    std::string m_lockPath;
    std::string m_socketPath;
    std::vector<std::string> m_notes;
    platform::InstanceLock m_lock;
};

}  // namespace sendra
