#pragma once
// The cable between the PC and the cradle: one-way latency, optional pacing at the PC's rate
// (10 bits per byte), and faults: bit errors, lost bytes, bursts of garbage, silences and
// drops of CTS or DSR. Random faults come from a seeded generator per direction and are
// drawn byte by byte, so the same seed and the same bytes give the same faults again.
// Scheduled faults fire when the PC has sent a given number of bytes, for the same reason;
// they begin when the PC's next byte arrives (plus a delay), wherever it stands in a block.
// Deterministic, no I/O; the caller says what time it is.
//
// Thread safety: none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/emu/UartWire.h"

namespace emu {

enum class LineDir { ToCradle, ToPc };

struct LineFaults {
    double bitErrorRate = 0;  // chance per data bit that it arrives flipped
    double dropRate = 0;      // chance per byte that it is lost
    double garbageRate = 0;   // chance per byte that a burst of random bytes follows it
    int garbageMaxLength = 16;

    bool any() const { return bitErrorRate > 0 || dropRate > 0 || garbageRate > 0; }
};

struct ScheduledFault {
    enum class Kind { Silence, CtsDrop, DsrDrop };
    Kind kind = Kind::Silence;
    std::uint64_t afterPcBytes = 0;  // fires once the PC has sent this many bytes
    Duration length{};
    // The fault begins when the PC's next byte arrives at the cradle, plus this delay: so a
    // silence can begin inside a block the PC sends, or inside one the terminal sends in
    // answer to the PC's last byte.
    Duration delay{};
};

// A fault that was injected, for the event log.
struct LineNote {
    Duration time{};
    std::string text;
};

// A small, fast generator whose sequence is the same on every platform.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)

private:
    std::uint64_t m_state;
};

class LineModel {
public:
    explicit LineModel(std::uint64_t seed = 1);

    void setFaults(const LineFaults& faults) { m_faults = faults; }
    const LineFaults& faults() const { return m_faults; }
    void setPacing(bool on) { m_pacing = on; }
    bool pacing() const { return m_pacing; }
    void setLatency(Duration latency) { m_latency = latency; }
    Duration latency() const { return m_latency; }
    // The rate the PC set; bytes are paced at it in both directions.
    void setRate(int rate) { m_rate = rate; }

    void schedule(const ScheduledFault& fault);
    // The line is dead from `from` for `length`: bytes due then are lost in both directions.
    void silence(Duration from, Duration length);
    void dropCts(Duration from, Duration length);
    void dropDsr(Duration from, Duration length);
    bool ctsForcedOff(Duration now) const;
    bool dsrForcedOff(Duration now) const;

    // Bytes enter the line at time t (non-decreasing per direction).
    void push(LineDir dir, Duration t, std::span<const std::uint8_t> bytes);
    // Bytes whose time has come by `now`, each with the time it arrived.
    std::vector<TimedByte> take(LineDir dir, Duration now);
    // Bytes on their way in that direction.
    std::size_t pending(LineDir dir) const;
    // Bytes on their way in that direction are lost.
    void purge(LineDir dir);
    // The next arrival, or the next start or end of a silence or line drop. With `gather`,
    // the bytes that follow the next arrival back to back within that span are waited for
    // too, so that a burst can be handed on in pieces rather than byte by byte; the last
    // byte of a burst is still due at its own arrival.
    std::optional<Duration> nextEvent(Duration now, Duration gather = Duration::zero()) const;

    std::vector<LineNote> takeNotes();
    std::uint64_t pcBytes() const { return m_pcBytes; }

private:
    struct Window {
        Duration from{};
        Duration to{};
        bool contains(Duration t) const { return t >= from && t < to; }
    };
    struct Direction {
        explicit Direction(std::uint64_t seed) : rng(seed) {}
        SplitMix64 rng;
        std::vector<TimedByte> queue;  // in time order
        std::size_t head = 0;
        Duration lastArrival{};
        std::uint64_t count = 0;  // bytes that entered
    };

    Direction& direction(LineDir dir) { return dir == LineDir::ToCradle ? m_toCradle : m_toPc; }
    const Direction& direction(LineDir dir) const {
        return dir == LineDir::ToCradle ? m_toCradle : m_toPc;
    }
    void enqueue(Direction& d, Duration t, std::uint8_t b);
    // When a byte that enters at t arrives, behind those on their way.
    Duration arrivalOf(const Direction& d, Duration t) const;
    Duration gatheredArrival(const Direction& d, Duration gather) const;
    void fireSchedule(Duration t);
    void note(Duration t, std::string text);
    static bool inAny(const std::vector<Window>& windows, Duration t);

    LineFaults m_faults;
    bool m_pacing = false;
    Duration m_latency{};
    int m_rate = 9600;
    Direction m_toCradle;
    Direction m_toPc;
    std::uint64_t m_pcBytes = 0;
    std::vector<ScheduledFault> m_schedule;
    std::vector<Window> m_silences;
    std::vector<Window> m_ctsDrops;
    std::vector<Window> m_dsrDrops;
    std::vector<LineNote> m_notes;
};

}  // namespace emu
