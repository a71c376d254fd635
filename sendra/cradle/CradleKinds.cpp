/*
 * Keeps the cradle list and the protocol rate tables as constant arrays and looks rates up by
 * linear search. When the combo is filled, each row's id and whether it can be chosen are packed
 * into a single item value.
 */
#include "sendra/cradle/CradleKinds.h"

namespace sendra {

namespace {

constexpr CradleRow kRows[] = {
    {kCradleUniversal, "Universal (all Dockwell models)", true},
    {kCradleLegacySingle, "Legacy Dockwell (single Dockwell configuration)", true},
    {kCradleLegacyMultiple, "Legacy Dockwell (multiple Dockwell configuration)", false},
    {kCradleSlim, "Slim Dockwell", true},
    {kCradleUsb, "USB Dockwell", true},
    {kCradleIrAdapter, "ACTiSYS IR220L/220L+ (IR Adapter)", true},
    {kCradleVehicle, "Vehicle Dockwell", true},
    {kCradleIrSir, "RS232, IR SIR level (not for all PC's)", true},
};

struct RateNumber {
    int rate;
    int number;
};

// The codes are stored as character values so that LegacyRateCode can cast them back, and a rate
// missing from the table falls back to '0'.
constexpr RateNumber kLegacyCodes[] = {
    {9600, '5'}, {19200, '6'}, {38400, '7'}, {57600, '8'}, {115200, '9'}};

// The table is not in rate order: 38400 takes 4 pulses, which comes after the 3 pulses of 115200.
constexpr RateNumber kIrPulses[] = {{9600, 0}, {19200, 1}, {57600, 2}, {115200, 3}, {38400, 4}};

std::optional<int> lookUp(std::span<const RateNumber> table, int rate) {
    for (const RateNumber& r : table)
        if (r.rate == rate) return r.number;
    return std::nullopt;
}

}  // namespace

std::span<const CradleRow> CradleTable() {
    return kRows;
}

HandlerClass HandlerClassForId(int id) {
    if (id >= 2 && id <= 4) return HandlerClass::Legacy;
    if (id >= 5 && id <= 9) return HandlerClass::FixedRate;
    if (id == 10) return HandlerClass::IrAdapter;
    return HandlerClass::Universal;
}

ComboModel FillCradleCombo(int currentId) {
    ComboModel model;
    for (const CradleRow& row : kRows) {
        // For example, id 5 (selectable) gives 11 and id 4 (not selectable) gives 8. Halving the
        // value recovers the id in both cases.
        const std::intptr_t data = row.selectable ? row.id * 2 + 1 : row.id * 2;
        if (row.id == currentId) model.selected = static_cast<int>(model.items.size());
        model.items.push_back({row.text, data});
    }
    return model;
}

char LegacyRateCode(int rate) {
    return static_cast<char>(lookUp(kLegacyCodes, rate).value_or('0'));
}

std::optional<int> IrPulseCount(int rate) {
    return lookUp(kIrPulses, rate);
}

}  // namespace sendra
