#pragma once
// The contents of a drop-down list as the model functions fill it: texts with item data
// and the selected row. The window layer copies it into its combo box.

#include <cstdint>
#include <string>
#include <vector>

namespace sendra {

struct ComboItem {
    std::string text;
    std::intptr_t data = 0;

    bool operator==(const ComboItem&) const = default;
};

struct ComboModel {
    std::vector<ComboItem> items;
    int selected = -1;  // -1: no row selected

    // The selected row, or 0 when none is: what the fill functions report to callers.
    int SelectedOrFirst() const { return selected < 0 ? 0 : selected; }
};

}  // namespace sendra
