/*
 * Holds every user-visible text in a constant array sorted by id and finds texts by binary search.
 * A compile-time check rejects any table whose ids are not strictly ascending. That order is what
 * the binary search relies on, and it also rules out duplicate ids. LoadString and HasString share
 * one lookup, find, which yields null for an id the table lacks; LoadString turns that null into
 * an empty view. The table never changes after compilation, so lookups take no lock.
 */
#include "sendra/xfer/StringTable.h"

#include <algorithm>
#include <iterator>

namespace sendra {

namespace {

// One row of the table; text views a string literal, so every view handed out stays valid for the
// whole run of the program.
struct Entry {
    unsigned id;
    std::string_view text;
};

// Sorted by id.
constexpr Entry kTable[] = {
    {1, "Accept all changes"},
    {2, "Abort all changes"},
    {101, "&About ..."},
    {103, "Configuration"},
    {1002, "Shows receiving signals"},
    {1003, "Shows transmitting signals"},
    {1004, "Shows Veltrix docking state"},
    {1005, "Shows the progress of file transfer"},
    {1006, "Com Port name"},
    {1007, "Baud rate"},
    {1008, "Xmit Filename"},
    {1009, "Xfer directory"},
    {1010, "Log directory"},
    {1011, "Auto Exec"},
    {1016, "Abort current file transfer"},
    {1019, "Com-Port Status"},
    {1020, "Dockwell status"},
    {1024, "Browse for a xfer directory"},
    {1025, "Browse for Auto Exec file"},
    {1026, "Browse for a log directory"},
    {1031, "Exit the program"},
    {1032, "Show a mini help"},
    {1034, "Xmitting %1 (%2!d!)"},
    {1035, "Receiving %1 (%2!d!)"},
    {1037, "Ready"},
    {1038, "Changing communication paramters, please wait"},
    {1039, "Waiting to receive a file"},
    {1040,
     "Sendra couldn't intialize the log system.\nLogging for this session will be disabled!\n"
     "Check if the path exists and you have write permittion."},
    {1041, "Waiting for device"},
    {1042, "Aborted by user"},
    {1043, "Port unavailable"},
    {1044, "Port invalid"},
    {1045, "File not transfered!"},
    {1046, "File not received!"},
    {1047, "Connection not working"},
    {1048, "Changes for the log system will happen after the next program start."},
    {1049, "Searching Dockwell"},
    {1050, "Found Dockwell"},
    {1051, "Dockwell not found"},
    {1052, "No Dockwell at this port"},
    {1053, "Dockwell lost"},
    {1054, "No Dockwell"},
    {1055, "Docked"},
    {1056, "Empty"},
    {1058, " "},
    {1059, "Configure Legacy-Dockwell"},
    {1060, "Aborted by Veltrix"},
    {1061,
     "The path for the log files is not valid\n(%1)\nYou did choose a name which is used as a "
     "device name.\nLogging for this session will be disabled!"},
    {1062,
     "You have no write permittion to the path for the log files\n(%1)\nLogging for this "
     "session will be disabled!"},
    {1063, "This path is not valid\n(%1)\nThe old path will be kept!"},
    {1064,
     "This path is not valid\n(%1)\nThere is already a file with the same name.\nThe old path "
     "will be kept!"},
    {1065,
     "This path is not valid\n(%1)\nYou did choose a name which is used as a device name.\nThe "
     "old path will be kept!"},
    {1067, "You have no write permittion to this path\n(%1)"},
    {1070,
     "The path for the log files is not valid\n(%1)\nLogging for this session will be "
     "disabled!"},
    {1071,
     "The path for the log files is not valid\n(%1)\nThere is a file with the same name as "
     "your log path.\nLogging for this session will be disabled!"},
    {1073, "Sendra could not access the Com-Port (might be in use by another program)"},
    {1079, "Internal error"},
    {1080, "File not transfered!"},
    {1081, "File not received!"},
    {1082, "Dockwell not found at this port"},
    {1083, "Dockwell not found"},
    {1084, "Dockwell lost while reconfiggering"},
    {1085, "Dockwell not initialized"},
    {1086, "Dockwell settings might be wrong"},
    {1087,
     "Dockwell has been automatically reconfigured\nDetails:\nThe Dockwell seams to need "
     "hardware handshake,\nso Sendra turned it on.\nIf the file will be transmitted "
     "successfully, please select the Legacy Dockwell in the configuration."},
    {1088, "File not transfered!\nDockwell has been automatically reconfiggered, please try again"},
    {1089,
     "Dockwell has fixed configuration setting\nSee the configuration switches at the back "
     "side of the Dockwell.\nSet the switch to 'PROGRAM' and cycle the power for the "
     "Dockwell.\nSendra uses baudrate = 9600 meanwhile."},
    {1091, "Port init failed!"},
    {1092,
     "Dockwell was found, but the handshake line (CTS) seams to be broken.\nCheck the cable."},
    {1093, "Warn before overwrite files"},
    {1094, "Backup before overwrite files"},
    {1095, "Continuous mode has timed out"},
    {1096, "Running AutoExec"},
    {1099, "AutoExec failed"},
    {1100, "Sendra is busy"},
    {1101, "Continuous mode terminated"},
    {1102, "AutoExec could not run"},
    {1103, "AutoExec program not found"},
    {1105, "Dockwell search aborted"},
    {1106, "Please return Veltrix to Dockwell"},
    {32772, "Select and send files"},
    {32773, "Receive files in one session"},
    {32774, "Receive files in multiple sessions"},
    {32775, "Opens the configuration dialog"},
    {57345, "Ready"},
    {57670, "Show the help"},
};

// Runs at compile time and compares each neighbouring pair. Using >= catches both an entry out of
// order and a repeated id: ids 1045 followed by 1045 fail just as 1046 followed by 1045 does.
constexpr bool strictlySorted() {
    for (std::size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].id >= kTable[i].id) return false;
    return true;
}
// An entry inserted in the wrong place stops the build instead of silently making find miss ids
// that lie behind it.
static_assert(strictlySorted(), "the string table must be sorted by id, each id once");

// lower_bound gives the first entry whose id is not below the key, which may be a larger id:
// asking for 1057 lands on 1058. The equality test therefore decides whether the id exists. An id
// above the last one, 57670, yields end and so null.
const Entry* find(unsigned id) {
    // The comparator takes the row first and the bare id second, the argument order lower_bound
    // uses when it compares elements with the value.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const Entry& e, unsigned key) { return e.id < key; });
    return it != std::end(kTable) && it->id == id ? it : nullptr;
}

}  // namespace

// No text in the table is empty (1058 is a single space), so an empty view returned here always
// means the id is missing.
std::string_view LoadString(unsigned id) {
    const Entry* e = find(id);
    return e ? e->text : std::string_view();
}

// Same lookup as LoadString, for callers that only need to know whether an id has a text.
bool HasString(unsigned id) {
    return find(id) != nullptr;
}

}  // namespace sendra
