#pragma once
// An in-memory serial line for tests, the simulator and benchmarks. Its near end is a
// device for CComm/CPortLink (through provider()); its far end is this class's API, for a
// scripted peer or the cradle emulator. The modem lines are wired like a cradle cable: the
// far end drives our CTS and DSR and sees our DTR and RTS and the rate we set.
//
// Time: the line runs on the clock given at construction. On a platform::VirtualClock a
// near-end read that finds no data advances the clock to its time-out (or to the next
// scheduled far-end action) instead of sleeping, and a write held by CTS flow control
// advances it to the write time-out; so protocol time-outs of many seconds cost no real
// time. On the system clock the same waits are real.
//
// Determinism: the hook runs synchronously on the thread of the near-end call that caused
// it, so a peer can answer a request before that call returns, without a thread of its
// own. Scheduled actions run, in time order, when the near end next looks at the line at
// or after their time (or on runDue()).
//
// Thread safety: every member may be called from any thread. The hook and scheduled
// actions run without the line's lock held and may call the far-end API; they must not
// call the near end (CComm) from inside. The line must outlive every port opened on it.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "sendra/serial/CommDevice.h"

namespace sendra {

// What the near end did, as the far end sees it.
struct NearEvent {
    enum class Kind {
        Opened,      // the port was opened (DTR and RTS still off)
        Closed,      // the port was closed (DTR and RTS dropped)
        Data,        // bytes: what reached the far end (after faults)
        ModemLines,  // dtr/rts: the new state
        Rate,        // baud: the new rate
    };
    Kind kind = Kind::Data;
    std::vector<std::uint8_t> bytes;
    bool dtr = false;
    bool rts = false;
    DWORD baud = 0;
};

// Chances per byte, 0 to 1.
struct FaultPlan {
    double drop = 0;     // the byte is lost
    double corrupt = 0;  // the byte arrives with some bits flipped
    double insert = 0;   // a random byte arrives before it
};

class MemoryLine {
public:
    using Hook = std::function<void(const NearEvent&)>;
    using Action = std::function<void(MemoryLine&)>;

    // seed drives fault injection and rate-mismatch garbling.
    explicit MemoryLine(platform::Clock& clock = platform::systemClock(), std::uint32_t seed = 1);
    ~MemoryLine();
    MemoryLine(const MemoryLine&) = delete;
    MemoryLine& operator=(const MemoryLine&) = delete;

    platform::Clock& clock() const { return m_clock; }

    // The near end: opens for any port name; a second open while open fails with 5.
    IDeviceProvider& provider();

    // --- far end: data ---
    // Sends bytes towards the near end now. Bytes sent while the near end is closed are
    // lost, as on a cable with no one listening.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);
    // Sends bytes at a clock time / after a delay from now.
    void writeAt(platform::Duration when, std::vector<std::uint8_t> bytes);
    void writeAfter(platform::Duration delay, std::vector<std::uint8_t> bytes);
    // Takes what the near end wrote (at most max bytes), oldest first.
    std::vector<std::uint8_t> read(std::size_t max = std::numeric_limits<std::size_t>::max());
    std::size_t available() const;

    // --- far end: modem lines and line state ---
    void setCts(bool on);
    void setDsr(bool on);
    void setCtsAt(platform::Duration when, bool on);
    void setDsrAt(platform::Duration when, bool on);
    bool cts() const;
    bool dsr() const;
    bool dtr() const;                  // the near end's DTR
    bool rts() const;                  // the near end's RTS
    DWORD baud() const;                // the rate the near end set last (0 before any)
    bool ctsFlow() const;              // whether the near end holds its output while CTS is off
    bool isOpen() const;               // whether the near end is open
    DWORD eventMask() const;           // the near end's current line-event mask
    unsigned eventMaskWrites() const;  // how often the near end set its event mask

    // The rate of the far end's own UART; while it is set and differs from the near end's
    // rate, bytes in both directions arrive garbled. 0 (the default): always matched.
    void setFarBaud(DWORD baud);
    // A line error (CE_FRAME, CE_OVERRUN, CE_RXPARITY, CE_BREAK) seen by the near end.
    void injectLineError(DWORD ceFlags);
    void setFaults(FaultPlan towardsNear, FaultPlan fromNear);

    // Called on every NearEvent; replaces the previous hook (empty: none).
    void setHook(Hook hook);

    // Runs `action` at a clock time (in time order; equal times in the order scheduled).
    void at(platform::Duration when, Action action);
    // Runs the scheduled actions that are due by the clock's time now.
    void runDue();

private:
    class Near;
    class Provider;
    friend class Near;

    void notify(const NearEvent& event);
    // f(near end) under the line's lock.
    template <typename F>
    auto locked(F f) const;
    platform::Duration nextActionTime() const;

    platform::Clock& m_clock;
    std::unique_ptr<Near> m_near;
    std::unique_ptr<Provider> m_provider;
};

}  // namespace sendra
