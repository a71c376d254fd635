#pragma once
// The texts of the string table that start-up shows, under their ids. The whole table
// will live in one place; until then these are kept here, worded as the table has them.

#include <string_view>

namespace sendra {

enum : int {
    IDS_LOG_INIT_FAILED = 1040,
    IDS_LOGPATH_IS_DEVICE = 1061,
    IDS_LOGPATH_READONLY = 1062,
    IDS_LOGPATH_INVALID = 1070,
    IDS_LOGPATH_IS_FILE = 1071,
};

// The text of one of the ids above; "" for any other id.
std::string_view StartupString(int id);

}  // namespace sendra
