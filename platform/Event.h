#pragma once
// A waitable event, manual or auto reset, that can also be polled as a file descriptor so
// that serial I/O can wait for the device and an abort event together.
//
// Thread safety: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <optional>

namespace platform {

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Manual, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when signalled, without consuming an auto-reset signal. Costs no system call:
    // the transfer loops ask it several times a block.
    bool isSet() const { return m_set.load(std::memory_order_acquire); }

    // Waits until signalled (an auto-reset event is then reset by this waiter).
    // A negative or absent time-out waits for ever. Returns false on time-out.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Readable while the event is signalled; for poll() together with other descriptors.
    // A caller that polls an auto-reset event must call tryConsume() when it becomes
    // readable, and treat false as "another waiter took it".
    int fd() const { return m_fd; }
    bool tryConsume();

    bool isAutoReset() const { return m_reset == Reset::Auto; }

    // Index of the first signalled event among the given ones, or -1 on time-out.
    static int waitAny(std::initializer_list<Event*> events,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    int m_fd = -1;
    Reset m_reset;
    // The descriptor is readable exactly while m_set is true: both change together under
    // m_mutex, so isSet() may read the flag alone.
    std::mutex m_mutex;
    std::atomic<bool> m_set{false};
};

}  // namespace platform
