/*
 * Models each direction of the cable as a queue of bytes stamped with their arrival times. push()
 * draws per-byte faults from that direction's generator and queues the surviving bytes behind the
 * previous arrival. take() hands out the bytes whose time has come and drops any that arrive
 * inside a silence window. Scheduled faults are checked on every PC byte pushed and turned into
 * silence or drop windows starting at that byte's arrival. nextEvent() gives an event loop the
 * next arrival or window edge, and injected faults and losses are kept as notes for takeNotes().
 */
#include "sim/emu/LineModel.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace emu {

namespace {

// XORing the seed with a different constant per direction gives the two generators different
// starting states for the same seed.
constexpr std::uint64_t kToCradleStream = 0x5043'3E43'7261'646CULL;  // distinct per direction
constexpr std::uint64_t kToPcStream = 0x4372'6164'3E50'4320ULL;
// Windows this far in the past cannot matter to any byte still on its way.
constexpr Duration kWindowKeep = std::chrono::seconds(30);

std::string dirName(LineDir dir) {
    return dir == LineDir::ToCradle ? "to cradle: " : "to PC: ";
}

std::string byteText(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// Truncates to whole milliseconds for note text.
std::string msText(Duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

}  // namespace

std::uint64_t SplitMix64::next() {
    // Adds a fixed increment to the state, then mixes it with two xor-shift-multiply rounds and a
    // final xor-shift. The output depends only on the state, so the sequence is the same on every
    // platform.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

LineModel::LineModel(std::uint64_t seed)
    : m_toCradle(seed ^ kToCradleStream), m_toPc(seed ^ kToPcStream) {}

void LineModel::schedule(const ScheduledFault& fault) {
    m_schedule.push_back(fault);
}

void LineModel::silence(Duration from, Duration length) {
    // Windows are half-open: from is inside and from + length is not.
    m_silences.push_back({from, from + length});
}

void LineModel::dropCts(Duration from, Duration length) {
    m_ctsDrops.push_back({from, from + length});
}

void LineModel::dropDsr(Duration from, Duration length) {
    m_dsrDrops.push_back({from, from + length});
}

bool LineModel::inAny(const std::vector<Window>& windows, Duration t) {
    return std::any_of(windows.begin(), windows.end(),
                       [t](const Window& w) { return w.contains(t); });
}

bool LineModel::ctsForcedOff(Duration now) const {
    return inAny(m_ctsDrops, now);
}
bool LineModel::dsrForcedOff(Duration now) const {
    return inAny(m_dsrDrops, now);
}

// Called before the PC byte count is incremented. A fault with afterPcBytes 3 therefore fires on
// the fourth byte pushed and starts at that byte's arrival plus its delay.
void LineModel::fireSchedule(Duration arrival) {
    for (auto it = m_schedule.begin(); it != m_schedule.end();) {
        if (it->afterPcBytes > m_pcBytes) {
            ++it;
            continue;
        }
        const Duration t = arrival + it->delay;
        std::string after = " after " + std::to_string(m_pcBytes) + " PC bytes";
        if (it->delay > Duration::zero()) after += " and " + msText(it->delay);
        switch (it->kind) {
            case ScheduledFault::Kind::Silence:
                silence(t, it->length);
                note(t, "silence of " + msText(it->length) + after);
                break;
            case ScheduledFault::Kind::CtsDrop:
                dropCts(t, it->length);
                note(t, "CTS dropped for " + msText(it->length) + after);
                break;
            case ScheduledFault::Kind::DsrDrop:
                dropDsr(t, it->length);
                note(t, "DSR dropped for " + msText(it->length) + after);
                break;
        }
        // A fired fault is removed, so each scheduled fault fires once.
        it = m_schedule.erase(it);
    }
}

void LineModel::push(LineDir dir, Duration t, std::span<const std::uint8_t> bytes) {
    Direction& d = direction(dir);
    for (std::uint8_t b : bytes) {
        if (dir == LineDir::ToCradle) {
            // The arrival is computed before enqueueing, so it is the arrival of this very byte.
            fireSchedule(arrivalOf(d, t));
            // Bytes later lost to a fault still count as sent by the PC.
            ++m_pcBytes;
        }
        ++d.count;
        // Draws come in a fixed order per byte: drop, then one per bit, then garbage. This makes
        // the same seed and bytes reproduce the same faults, and a rate of 0 draws nothing.
        if (m_faults.dropRate > 0 && d.rng.uniform() < m_faults.dropRate) {
            note(t,
                 dirName(dir) + "byte " + std::to_string(d.count) + " (" + byteText(b) + ") lost");
            continue;
        }
        std::uint8_t out = b;
        if (m_faults.bitErrorRate > 0) {
            for (int bit = 0; bit < 8; ++bit)
                if (d.rng.uniform() < m_faults.bitErrorRate)
                    out ^= static_cast<std::uint8_t>(1 << bit);
            if (out != b)
                note(t, dirName(dir) + "bit error in byte " + std::to_string(d.count) + ": " +
                            byteText(b) + " -> " + byteText(out));
        }
        enqueue(d, t, out);
        if (m_faults.garbageRate > 0 && d.rng.uniform() < m_faults.garbageRate) {
            const int maxLen = std::max(1, m_faults.garbageMaxLength);
            // The burst length is 1 to maxLen, e.g. 1 to 16 by default; a maxLength below 1 is
            // treated as 1.
            const int len = 1 + static_cast<int>(d.rng.next() % static_cast<std::uint64_t>(maxLen));
            for (int i = 0; i < len; ++i)
                enqueue(d, t, static_cast<std::uint8_t>(d.rng.next() >> 56));
            note(t, dirName(dir) + std::to_string(len) + " garbage bytes after byte " +
                        std::to_string(d.count));
        }
    }
}

Duration LineModel::arrivalOf(const Direction& d, Duration t) const {
    // A byte never arrives before the one ahead of it in the same direction.
    Duration arrival = std::max(t + m_latency, d.lastArrival);
    // Paced, a byte has arrived once its last bit has; the next one cannot start earlier.
    if (m_pacing) arrival = std::max(arrival, d.lastArrival) + frameTime(m_rate);
    return arrival;
}

void LineModel::enqueue(Direction& d, Duration t, std::uint8_t b) {
    const Duration arrival = arrivalOf(d, t);
    d.lastArrival = arrival;
    d.queue.push_back({arrival, b});
}

std::vector<TimedByte> LineModel::take(LineDir dir, Duration now) {
    Direction& d = direction(dir);
    std::vector<TimedByte> out;
    std::uint64_t lost = 0;
    while (d.head < d.queue.size() && d.queue[d.head].time <= now) {
        const TimedByte& tb = d.queue[d.head++];
        // Silence is tested at the arrival time, so a byte that arrived inside a window is lost
        // even when taken later.
        if (inAny(m_silences, tb.time))
            ++lost;
        else
            out.push_back(tb);
    }
    if (d.head == d.queue.size()) {
        d.queue.clear();
        d.head = 0;
    } else if (d.head > 4096 && d.head * 2 > d.queue.size()) {
        d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(d.head));
        d.head = 0;
    }
    if (lost) note(now, dirName(dir) + std::to_string(lost) + " bytes lost in silence");
    for (auto* windows : {&m_silences, &m_ctsDrops, &m_dsrDrops})
        std::erase_if(*windows, [now](const Window& w) { return w.to + kWindowKeep < now; });
    return out;
}

std::size_t LineModel::pending(LineDir dir) const {
    const Direction& d = direction(dir);
    return d.queue.size() - d.head;
}

void LineModel::purge(LineDir dir) {
    Direction& d = direction(dir);
    d.queue.clear();
    d.head = 0;
}

Duration LineModel::gatheredArrival(const Direction& d, Duration gather) const {
    // Back to back: paced, each byte ends one frame after the one before; unpaced, at once.
    const Duration spacing = m_pacing ? frameTime(m_rate) : Duration::zero();
    // Requires at least one pending byte, since the byte at head is read unchecked.
    Duration due = d.queue[d.head].time;
    const Duration until = due + gather;
    for (std::size_t i = d.head + 1; i < d.queue.size(); ++i) {
        const Duration t = d.queue[i].time;
        // Follows bytes arriving within one spacing of the previous and within gather of the
        // first. With 1 ms frames and 5 ms gather, bytes at 10, 11, 12 and 13 ms give 13, and a
        // byte at 16 ms would end the chain.
        if (t > until || t > due + spacing) break;
        due = t;
    }
    return due;
}

std::optional<Duration> LineModel::nextEvent(Duration now, Duration gather) const {
    std::optional<Duration> next;
    auto consider = [&](Duration t) {
        // Only times strictly after now count.
        if (t > now && (!next || t < *next)) next = t;
    };
    for (const Direction* d : {&m_toCradle, &m_toPc})
        if (d->head < d->queue.size())
            consider(std::max(gatheredArrival(*d, gather), now + Duration(1)));
    for (const auto* windows : {&m_silences, &m_ctsDrops, &m_dsrDrops})
        for (const Window& w : *windows) {
            // Both edges of each window are events, since silence or a line drop starts or ends
            // there.
            consider(w.from);
            consider(w.to);
        }
    return next;
}

void LineModel::note(Duration t, std::string text) {
    m_notes.push_back({t, std::move(text)});
}

std::vector<LineNote> LineModel::takeNotes() {
    return std::exchange(m_notes, {});
}

}  // namespace emu
