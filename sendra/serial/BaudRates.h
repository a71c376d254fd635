#pragma once
// The baud-rate table through which rates are shown and offered.

#include <span>
#include <string>

#include "sendra/serial/ComboModel.h"

namespace sendra {

struct BaudRow {
    int value;
    const char* text;
};

// The rows in display order.
std::span<const BaudRow> BaudTable();

// The table text of the rate ("14.4k" for 14400), or the rate in decimal digits when no
// row has it.
std::string FormatBaud(int baud);

// In table order, every row whose value is in `allowed` (every row when allowed is empty),
// with the rate as item data; the row of currentBaud selected (none when it is not
// listed). SelectedOrFirst() is the index the caller reports.
ComboModel FillBaudCombo(int currentBaud, std::span<const int> allowed = {});

}  // namespace sendra
