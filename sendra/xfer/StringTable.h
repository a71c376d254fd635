#pragma once
// The string table of sendra: every user-visible text under its numeric id. The texts are
// the program's own, word for word (spelling included), because users, help texts and
// callers of the automation object know them that way. A control that has a string under
// its own id shows it as its tooltip.
//
// Thread safety: the table is constant; every function may be called from any thread.

#include <string_view>

namespace sendra::ids {

// Progress texts (message-format strings: %1 the file name, %2!d! its length).
inline constexpr unsigned IDS_XMITTING = 1034;
inline constexpr unsigned IDS_RECEIVING = 1035;

// Status line texts.
inline constexpr unsigned IDS_READY = 1037;
inline constexpr unsigned IDS_CHANGING_PARAMETERS = 1038;
inline constexpr unsigned IDS_WAITING_TO_RECEIVE = 1039;
inline constexpr unsigned IDS_WAITING_FOR_DEVICE = 1041;
inline constexpr unsigned IDS_ABORTED_BY_USER = 1042;
inline constexpr unsigned IDS_PORT_UNAVAILABLE = 1043;
inline constexpr unsigned IDS_PORT_INVALID = 1044;
inline constexpr unsigned IDS_FILE_NOT_TRANSFERRED = 1045;
inline constexpr unsigned IDS_FILE_NOT_RECEIVED = 1046;
inline constexpr unsigned IDS_CONNECTION_NOT_WORKING = 1047;
inline constexpr unsigned IDS_SEARCHING_DOCKWELL = 1049;
inline constexpr unsigned IDS_FOUND_DOCKWELL = 1050;
inline constexpr unsigned IDS_DOCKWELL_NOT_FOUND = 1051;
inline constexpr unsigned IDS_NO_DOCKWELL_AT_PORT = 1052;
inline constexpr unsigned IDS_DOCKWELL_LOST = 1053;
inline constexpr unsigned IDS_CONFIGURE_LEGACY = 1059;
inline constexpr unsigned IDS_ABORTED_BY_VELTRIX = 1060;
inline constexpr unsigned IDS_RUNNING_AUTOEXEC = 1096;
inline constexpr unsigned IDS_AUTOEXEC_FAILED = 1099;
inline constexpr unsigned IDS_CONTINUOUS_TERMINATED = 1101;
inline constexpr unsigned IDS_AUTOEXEC_NOT_RUN = 1102;
inline constexpr unsigned IDS_AUTOEXEC_NOT_FOUND = 1103;
inline constexpr unsigned IDS_RETURN_VELTRIX = 1106;
// The framework's idle text, shown when the progress object goes away.
inline constexpr unsigned IDS_IDLE = 57345;

// Cradle texts of the main window.
inline constexpr unsigned IDS_NO_DOCKWELL = 1054;
inline constexpr unsigned IDS_DOCKED = 1055;
inline constexpr unsigned IDS_EMPTY = 1056;
inline constexpr unsigned IDS_CRADLE_UNKNOWN = 1058;

// Message texts of the job results.
inline constexpr unsigned IDS_INTERNAL_ERROR = 1079;
inline constexpr unsigned IDS_MSG_NOT_TRANSFERRED = 1080;
inline constexpr unsigned IDS_MSG_NOT_RECEIVED = 1081;
inline constexpr unsigned IDS_MSG_NOT_AT_PORT = 1082;
inline constexpr unsigned IDS_MSG_DOCKWELL_NOT_FOUND = 1083;
inline constexpr unsigned IDS_MSG_DOCKWELL_LOST = 1084;
inline constexpr unsigned IDS_MSG_NOT_INITIALIZED = 1085;
inline constexpr unsigned IDS_MSG_SETTINGS_WRONG = 1086;
inline constexpr unsigned IDS_MSG_HANDSHAKE_ON = 1087;
inline constexpr unsigned IDS_MSG_RECONFIGURED = 1088;
inline constexpr unsigned IDS_MSG_FIXED_SETTING = 1089;
inline constexpr unsigned IDS_MSG_PORT_INIT_FAILED = 1091;
inline constexpr unsigned IDS_MSG_CTS_BROKEN = 1092;
inline constexpr unsigned IDS_MSG_CONTINUOUS_TIMED_OUT = 1095;
inline constexpr unsigned IDS_MSG_BUSY = 1100;
inline constexpr unsigned IDS_MSG_SEARCH_ABORTED = 1105;

// Messages of start-up and of the settings (%1: the path concerned).
inline constexpr unsigned IDS_LOG_INIT_FAILED = 1040;
inline constexpr unsigned IDS_LOG_CHANGES_LATER = 1048;
inline constexpr unsigned IDS_LOGPATH_IS_DEVICE = 1061;
inline constexpr unsigned IDS_LOGPATH_READONLY = 1062;
inline constexpr unsigned IDS_PATH_INVALID = 1063;
inline constexpr unsigned IDS_PATH_IS_FILE = 1064;
inline constexpr unsigned IDS_PATH_IS_DEVICE = 1065;
inline constexpr unsigned IDS_PATH_READONLY = 1067;
inline constexpr unsigned IDS_LOGPATH_INVALID = 1070;
inline constexpr unsigned IDS_LOGPATH_IS_FILE = 1071;
inline constexpr unsigned IDS_PORT_NOT_ACCESSIBLE = 1073;

// Menu and window titles.
inline constexpr unsigned IDS_ABOUTBOX = 101;
inline constexpr unsigned IDS_CONFIGURATION = 103;

}  // namespace sendra::ids

namespace sendra {

// The text under id, or an empty view when the table has none.
std::string_view LoadString(unsigned id);
bool HasString(unsigned id);

}  // namespace sendra
