/*
 * Keeps one running instance per application name. The first start holds a file lock in a private
 * runtime directory and listens on a local socket beside it; later starts send their command line
 * over that socket. SendCopyData and serve share one framing: an 8-byte header holding the message
 * id and the payload length, then the payload, then a 4-byte answer. Apply tries the lock and
 * forwards the command line when another process holds it. It waits to take the lock over when the
 * holder has no listener yet or answers that it is ending.
 */
#include "sendra/SingleInstance.h"

#include <algorithm>
#include <cctype>

#include "sendra/ForwardedCommandLine.h"
#include "sendra/LittleEndian.h"

namespace sendra {
namespace {

constexpr std::string_view kMutexSuffix = "_ZMT_1CD34367_0B9F_11D4_BC0D_006008CCD137";
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
constexpr auto kLockPollPause = std::chrono::milliseconds(50);

}  // namespace

// Upper-casing makes names that differ only in letter case share one lock and one socket.
std::string InstanceMutexName(const std::string& applicationName) {
    std::string name = applicationName + std::string(kMutexSuffix);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// A failed connect means nobody listens and maps to NoListener rather than Failed, so the caller
// can wait and retry. One deadline covers the header, the payload and the answer. answer may be
// null when the reply is not needed.
SendResult SendCopyData(const std::string& socketPath, std::uint32_t id,
                        const std::vector<std::uint8_t>& data, std::chrono::milliseconds timeout,
                        std::int32_t* answer) {
    platform::LocalStream stream = platform::LocalStream::connectTo(socketPath);
    if (!stream.valid()) return SendResult::NoListener;
    const platform::Deadline deadline = platform::deadlineAfter(timeout);
    std::uint8_t header[8];
    PutU32(header, id);
    PutU32(header + 4, static_cast<std::uint32_t>(data.size()));
    std::uint8_t reply[4];
    if (!stream.sendAll(header, sizeof header, deadline) ||
        !stream.sendAll(data.data(), data.size(), deadline) ||
        !stream.receiveExact(reply, sizeof reply, deadline)) {
        return SendResult::Failed;
    }
    if (answer != nullptr) *answer = static_cast<std::int32_t>(GetU32(reply));
    return SendResult::Delivered;
}

// Stop comes first, so an earlier thread and its socket end before listening starts again; the
// handler and the reset stop event are set before the thread starts, because run reads them.
platform::SysError CopyDataListener::Start(const std::string& socketPath, Handler handler) {
    Stop();
    if (const platform::SysError e = m_listener.listen(socketPath); e != platform::err::Success) {
        return e;
    }
    m_handler = std::move(handler);
    m_stop.reset();
    m_thread = std::thread([this] { run(); });
    return platform::err::Success;
}

// Setting the stop event before joining wakes the accept in run; the socket is closed even when no
// thread was started.
void CopyDataListener::Stop() {
    if (m_thread.joinable()) {
        m_stop.set();
        m_thread.join();
    }
    m_listener.close();
}

// Connections are served one at a time on this thread, each to completion before the next accept.
void CopyDataListener::run() {
    while (!m_stop.isSet()) {
        platform::LocalStream stream = m_listener.accept(std::nullopt, &m_stop);
        if (stream.valid()) {
            serve(stream);
        } else if (!m_stop.isSet()) {
            // Out of descriptors or a similar passing trouble: do not spin on it.
            m_stop.wait(kAcceptRetryPause);
        }
    }
}

// A connection from another user, or a payload over kMaxCopyDataSize, is dropped before any
// allocation and gets no answer. The reply gets a fresh deadline, so a slow handler does not use
// up its time. afterAnswer runs only after the send attempt, so the sender has its answer before
// that work starts.
void CopyDataListener::serve(platform::LocalStream& stream) {
    if (!stream.peerIsSameUser()) return;
    const platform::Deadline deadline = platform::deadlineAfter(kHandOverTimeout);
    std::uint8_t header[8];
    if (!stream.receiveExact(header, sizeof header, deadline)) return;
    const std::uint32_t size = GetU32(header + 4);
    if (size > kMaxCopyDataSize) return;
    std::vector<std::uint8_t> data(size);
    if (!stream.receiveExact(data.data(), data.size(), deadline)) return;
    const CopyDataReply answer = m_handler(GetU32(header), std::move(data));
    std::uint8_t reply[4];
    PutU32(reply, static_cast<std::uint32_t>(answer.answer));
    stream.sendAll(reply, sizeof reply, platform::deadlineAfter(kHandOverTimeout));
    if (answer.afterAnswer) answer.afterAnswer();
}

// Each rejected candidate is noted. With no acceptable directory both paths stay empty, and Apply
// then treats every start as the first.
SingleInstance::SingleInstance(const std::string& applicationName)
    : m_mutexName(InstanceMutexName(applicationName)) {
    const platform::RuntimeDirectoryChoice choice =
        platform::chooseRuntimeDirectory(platform::runtimeDirectoryCandidates());
    for (const std::string& rejected : choice.rejected)
        addNote("Single instance: " + rejected + " is not a private directory of this user");
    const std::string& directory = choice.path;
    if (directory.empty()) {
        addNote("Single instance: no private runtime directory, the rule is not enforced");
        return;
    }
    m_lockPath = platform::runtimeObjectPath(directory, m_mutexName, ".lock");
    m_socketPath = platform::runtimeObjectPath(directory, m_mutexName, ".sock");
}

SingleInstance::Result SingleInstance::Apply(const std::vector<std::string>& argv,
                                             platform::Clock& clock) {
    // No lock path, or a lock that cannot be created, still lets the program start as the first
    // instance.
    if (m_lockPath.empty()) return Result::FirstInstance;
    switch (m_lock.acquire(m_lockPath)) {
        case platform::InstanceLock::Result::Acquired:
            return Result::FirstInstance;
        case platform::InstanceLock::Result::Unavailable:
            addNote("Single instance: cannot create " + m_lockPath +
                    ", the rule is not enforced");
            return Result::FirstInstance;
        case platform::InstanceLock::Result::HeldElsewhere:
            break;
    }
    // The record is built once and reused for the retry.
    const std::vector<std::uint8_t> record = BuildForwardedRecord(argv);
    std::int32_t answer = 0;
    SendResult sent =
        SendCopyData(m_socketPath, kForwardedCommandLineId, record, kHandOverTimeout, &answer);
    if (sent == SendResult::NoListener) {
        // The running instance may still be opening its window, or be gone by then.
        if (waitForLock(clock, kWindowWait)) return Result::FirstInstance;
        sent = SendCopyData(m_socketPath, kForwardedCommandLineId, record, kHandOverTimeout,
                            &answer);
    }
    if (sent != SendResult::Delivered) return Result::NotReachable;
    // Any answer other than kCopyDataRefusedEnding counts as handed over.
    if (answer != kCopyDataRefusedEnding) return Result::HandedOver;
    // Its files would be lost with the ending instance: this start does the work itself.
    if (!waitForLock(clock, kEndingInstanceWait)) return Result::NotReachable;
    addNote("Single instance: the running instance was ending, this start took its place");
    return Result::FirstInstance;
}

// Polls the lock every kLockPollPause, shortening the last pause to what remains, so the total
// sleep never exceeds limit and one attempt follows it. Example: a limit of 120 ms sleeps 50, 50
// and 20 ms, trying the lock four times.
bool SingleInstance::waitForLock(platform::Clock& clock, std::chrono::milliseconds limit) {
    platform::Duration waited{0};
    for (;;) {
        if (m_lock.acquire(m_lockPath) == platform::InstanceLock::Result::Acquired) return true;
        if (waited >= limit) return false;
        const platform::Duration pause = std::min<platform::Duration>(kLockPollPause, limit - waited);
        clock.sleepFor(pause);
        waited += pause;
    }
}

}  // namespace sendra
