/*
 * Translates cradle kinds to and from their names, and maps Legacy rate codes and IR pulse counts
 * to baud rates through fixed tables, returning nullopt or 0 for anything not listed.
 */
#include "sim/emu/CradleConfig.h"

#include <array>
#include <utility>

namespace emu {

namespace {

struct KindName {
    std::string_view name;
    CradleKind kind;
};

// Several command-line names share FixedRate, so cradleKindName() gives "fixed-rate" for them, a
// name that cradleKindFromName() does not accept.
constexpr std::array<KindName, 7> kKindNames{{
    {"legacy", CradleKind::Legacy},
    {"slim", CradleKind::FixedRate},
    {"usb", CradleKind::FixedRate},
    {"vehicle", CradleKind::FixedRate},
    {"ir-sir", CradleKind::FixedRate},
    {"ir-adapter", CradleKind::IrAdapter},
    {"none", CradleKind::None},
}};

// Indexed by code minus '2': '2' is 1200, '5' is 9600 and '9' is 115200.
constexpr std::array<int, 8> kLegacyRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Indexed by pulse count, so 0 pulses gives 9600 and 4 pulses gives 38400.
constexpr std::array<int, 5> kIrRates{9600, 19200, 57600, 115200, 38400};

}  // namespace

std::optional<CradleKind> cradleKindFromName(std::string_view name) {
    for (const KindName& k : kKindNames)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

const char* cradleKindName(CradleKind kind) {
    switch (kind) {
        case CradleKind::None:
            return "none";
        case CradleKind::Legacy:
            return "legacy";
        case CradleKind::FixedRate:
            return "fixed-rate";
        case CradleKind::IrAdapter:
            return "ir-adapter";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

int legacyRateForCode(char code) {
    if (code < '2' || code > '9') return 0;
    return kLegacyRates[static_cast<std::size_t>(code - '2')];
}

char legacyCodeForRate(int rate) {
    for (std::size_t i = 0; i < kLegacyRates.size(); ++i)
        if (kLegacyRates[i] == rate) return static_cast<char>('2' + i);
    return 0;
}

int irRateForPulses(int pulses) {
    if (pulses < 0 || pulses >= static_cast<int>(kIrRates.size())) return 0;
    return kIrRates[static_cast<std::size_t>(pulses)];
}

}  // namespace emu
