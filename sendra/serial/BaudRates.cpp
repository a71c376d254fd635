/*
 * Maps baud rates to display texts through one fixed table and builds drop-down contents from it.
 * FormatBaud and FillBaudCombo both walk the same rows in order, so a rate's text and its place in
 * the list come from one row.
 */
#include "sendra/serial/BaudRates.h"

#include <algorithm>
#include <array>

namespace sendra {

namespace {

// Rows are in display order, not numeric order: the rates from 125000 up come after 921600, so
// they end a filled combo.
constexpr std::array<BaudRow, 20> kRows{{
    {110, "110"},       {300, "300"},       {600, "600"},       {1200, "1200"},
    {2400, "2400"},     {4800, "4800"},     {7200, "7200"},     {9600, "9600"},
    {14400, "14.4k"},   {19200, "19.2k"},   {38400, "38.4k"},   {57600, "57.6k"},
    {115200, "115.2k"}, {230400, "230.4k"}, {460800, "460.8k"}, {921600, "921.6k"},
    {125000, "125k"},   {172800, "172.8k"}, {250000, "250k"},   {256000, "256k"},
}};

}  // namespace

std::span<const BaudRow> BaudTable() {
    return kRows;
}

std::string FormatBaud(int baud) {
    for (const BaudRow& row : kRows)
        if (row.value == baud) return row.text;
    return std::to_string(baud);
}

ComboModel FillBaudCombo(int currentBaud, std::span<const int> allowed) {
    ComboModel combo;
    for (const BaudRow& row : kRows) {
        if (!allowed.empty() &&
            std::find(allowed.begin(), allowed.end(), row.value) == allowed.end())
            continue;
        // The index is the item count before this push, so it counts only rows that passed the
        // filter: with allowed {9600, 115200} and currentBaud 115200, selected is 1.
        if (row.value == currentBaud) combo.selected = static_cast<int>(combo.items.size());
        combo.items.push_back(ComboItem{row.text, row.value});
    }
    return combo;
}

}  // namespace sendra
