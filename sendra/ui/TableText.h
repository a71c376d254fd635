#pragma once
// A text of the string table as the windows show it.

#include <QString>
#include <string_view>

#include "sendra/xfer/StringTable.h"

namespace sendra {

inline QString TableText(unsigned id) {
    const std::string_view text = LoadString(id);
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace sendra
