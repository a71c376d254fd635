#pragma once
// The cradle kinds the user chooses from, which handler each kind gets, and the numbers of
// the cradles' own protocols: the Legacy Dockwell's search order and rate codes and the
// infrared adapter's pulse counts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sendra/serial/ComboModel.h"

namespace sendra {

// The cradle ids that have a row in the list (stored in the settings).
enum CradleId : int {
    kCradleUniversal = 0,
    kCradleLegacySingle = 2,
    kCradleLegacyMultiple = 4,  // listed, but cannot be chosen
    kCradleSlim = 5,
    kCradleUsb = 6,
    kCradleVehicle = 7,
    kCradleIrSir = 9,
    kCradleIrAdapter = 10,
};

struct CradleRow {
    int id;
    const char* text;
    bool selectable;
};

// The rows in the order of the list.
std::span<const CradleRow> CradleTable();

enum class HandlerClass { Universal, Legacy, FixedRate, IrAdapter };

// 2 to 4: Legacy; 5 to 9: fixed rate; 10: IR adapter; any other id: universal.
HandlerClass HandlerClassForId(int id);

// Every row in list order with item data id * 2 + 1 (bit 0: the row can be chosen), except
// id 4, whose item data is 8; the row of currentId selected. SelectedOrFirst() is the index
// the caller reports.
ComboModel FillCradleCombo(int currentId);
// The cradle id of a row's item data.
inline int CradleIdFromItemData(std::intptr_t data) {
    return static_cast<int>(data / 2);
}

// Rates at which a Legacy Dockwell is looked for, in this order.
inline constexpr std::array<int, 8> kLegacySearchRates = {9600,   19200, 38400, 57600,
                                                          115200, 4800,  2400,  1200};
// The character sent after "B" to move a Legacy Dockwell to rate: '5' to '9' for 9600 to
// 115200, '0' for any other rate.
char LegacyRateCode(int rate);

// RTS pulses that program the infrared adapter to rate; nothing for a rate it cannot run.
std::optional<int> IrPulseCount(int rate);

}  // namespace sendra
