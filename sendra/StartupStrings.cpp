/*
 * Maps each of the five start-up string ids to its fixed text and returns an empty view for any
 * other id. The texts are string literals, so the returned views stay valid for the whole run.
 */
#include "sendra/StartupStrings.h"

namespace sendra {

std::string_view StartupString(int id) {
    switch (id) {
        case IDS_LOG_INIT_FAILED:
            // The texts that show a path carry the placeholder %1 in parentheses, which is left
            // unsubstituted here.
            return "Sendra couldn't intialize the log system.\nLogging for this session will be "
                   "disabled!\nCheck if the path exists and you have write permittion.";
        case IDS_LOGPATH_IS_DEVICE:
            return "The path for the log files is not valid\n(%1)\nYou did choose a name which "
                   "is used as a device name.\nLogging for this session will be disabled!";
        case IDS_LOGPATH_READONLY:
            return "You have no write permittion to the path for the log files\n(%1)\nLogging "
                   "for this session will be disabled!";
        case IDS_LOGPATH_INVALID:
            return "The path for the log files is not valid\n(%1)\nLogging for this session "
                   "will be disabled!";
        case IDS_LOGPATH_IS_FILE:
            return "The path for the log files is not valid\n(%1)\nThere is a file with the "
                   "same name as your log path.\nLogging for this session will be disabled!";
        // Any id not handled here gives an empty view, so a caller can test empty() to find a
        // missing text.
        default:
            return {};
    }
}

}  // namespace sendra
