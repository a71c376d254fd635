#pragma once
// What sendra keeps in its settings store, with the defaults, and the orders in which the
// start-up code and the main window read and write it.

#include <optional>
#include <string>
#include <string_view>

#include "sendra/HistoryList.h"
#include "sendra/SettingsStore.h"
#include "sendra/WindowPlacement.h"

namespace sendra {

class CSendraCommandLineInfo;

namespace settings {
// Sections.
inline constexpr std::string_view kSettings = "Settings";
inline constexpr std::string_view kLogging = "Logging";
inline constexpr std::string_view kDebug = "Debug";
inline constexpr std::string_view kPathNames = "PathNames";
inline constexpr std::string_view kAutoExecNames = "AutoExecNames";
inline constexpr std::string_view kSourceNames = "SourceNames";
inline constexpr std::string_view kDestNames = "DestNames";
inline constexpr std::string_view kDescriptions = "Descriptions";
inline constexpr std::string_view kPortHistory = "PortHistory";  // read by the port list only

// Values of "Settings", with their defaults.
inline constexpr std::string_view kPortName = "PortName";          // "COM1"
inline constexpr std::string_view kBaud = "Baud";                  // 9600
inline constexpr std::string_view kDockwell = "Dockwell";          // 0
inline constexpr std::string_view kWriteWarning = "WriteWarning";  // 1: bit 0 warn, bit 1 backup
inline constexpr std::string_view kProtocol = "Protocol";          // 0
inline constexpr std::string_view kAutoExec = "AutoExec";          // ""
inline constexpr std::string_view kFileName = "FileName";          // ""
inline constexpr std::string_view kXferDir = "XferDir";            // "": DefaultTransferDirectory()
inline constexpr std::string_view kUseCurrentDirForXfer = "UseCurrentDirForXfer";  // 0
inline constexpr std::string_view kStayOnTop = "StayOnTop";                        // 0
inline constexpr std::string_view kCModeTimeout = "CModeTimeout";        // 0 seconds: none
inline constexpr std::string_view kSingleRXTimeout = "SingleRXTimeout";  // 0 seconds: none
inline constexpr std::string_view kWindowPos = "WindowPos";              // none
inline constexpr std::string_view kTiny = "Tiny";                        // 0

// Values of "Logging" and "Debug".
inline constexpr std::string_view kEnable = "Enable";      // Logging 1, Debug 0
inline constexpr std::string_view kLogLevel = "LogLevel";  // Logging 1, Debug 6
inline constexpr std::string_view kLogPath = "LogPath";    // "": program directory + "LOG/"

inline constexpr const char* kDefaultPortName = "COM1";
inline constexpr int kDefaultBaud = 9600;
inline constexpr int kDefaultWriteWarning = 1;
inline constexpr std::string_view kDefaultXferSubdirectory = "xfer";
inline constexpr std::string_view kDefaultLogSubdirectory = "LOG";
}  // namespace settings

// The five history lists that the main window loads and saves together; they live as long
// as the program.
struct HistoryLists {
    CHistoryList sourceNames;
    CHistoryList destNames;
    CPathHistory pathNames;
    CHistoryList descriptions;
    CHistoryList autoExecNames;

    void Load(const SettingsStore& store);
    void Save(SettingsStore& store) const;
};

// The logging set-up of a start: "Debug" (when enabled) over the command line over
// "Logging"; the directory from the command line or "Debug", else "LogPath" of "Logging",
// else defaultDirectory (DefaultLogDirectory). A negative level means logging off.
struct LoggingChoice {
    int level = -2;
    bool enabled = true;
    std::string directory;
};
LoggingChoice ChooseLogging(const SettingsStore& store, const CSendraCommandLineInfo& commandLine,
                            const std::string& defaultDirectory);

// The log directory when nothing names one: the program directory followed by "LOG/" when
// the program may keep files beside it; an installed program (or one in a directory it may
// not write) uses the user's state directory instead, $XDG_STATE_HOME/Talvern/<application
// name>/ (~/.local/state/... by default), the name made safe as one file name.
std::string DefaultLogDirectory(const std::string& programDirectory,
                                const std::string& applicationName);

// The transfer directory when nothing names one, by the same rule: the program directory
// followed by "xfer/" when the program may keep files beside it, else the user's data
// directory, $XDG_DATA_HOME/Talvern/<application name>/xfer/ (~/.local/share/... by default).
std::string DefaultTransferDirectory(const std::string& programDirectory,
                                     const std::string& applicationName);

// The values of "Settings" the main window works with.
struct WindowSettings {
    std::string portName;
    int baudRate = 0;
    int cradleType = -1;
    int writeWarning = 0;
    int protocol = -1;
    std::string autoExecProgram;
    bool noAutoExec = false;
    std::string fileName;
    std::string transferDirectory;
    bool useCurrentDirForXfer = false;
    bool stayOnTop = false;
    bool topmostThisRun = false;  // stayOnTop, or the command line's "wp" asked for it
    int continuousTimeout = 0;
    int singleReceiveTimeout = 0;
    // The position to move the window to (its own width and height stay), from "wp" or
    // "WindowPos"; none leaves the window where its template puts it.
    std::optional<WindowPlacement> placement;
};

// Loads what the main window needs when it opens, in this order: the five history lists;
// "UseCurrentDirForXfer"; the transfer directory (the command line's, with a trailing
// separator and added to "PathNames"; else the current directory when
// "UseCurrentDirForXfer" is set; else "XferDir"; else defaultTransferDirectory);
// "PortName", "Baud", "Dockwell", "WriteWarning", "Protocol", "AutoExec" (each unless the
// command line decided it), "FileName", "StayOnTop", "CModeTimeout", "SingleRXTimeout"
// (unless given); then writes "CModeTimeout" with the value in use; last the placement
// ("wp" when it gave a non-negative position, else "WindowPos"; a "wp" show state from 0 to
// 10 replaces the stored one). The caller checks the transfer directory.
WindowSettings LoadWindowSettings(SettingsStore& store, HistoryLists& lists,
                                  const CSendraCommandLineInfo& commandLine,
                                  const std::string& defaultTransferDirectory);

// Saves when the main window is destroyed, in this order: the five history lists,
// "PortName", "FileName" (when not empty), "XferDir" (when it differs from the current
// directory), "AutoExec", "Baud", "Dockwell", "WriteWarning", "UseCurrentDirForXfer",
// "StayOnTop", "CModeTimeout" (when above 0), "Protocol" (when not negative) and
// "WindowPos" (the window's current placement).
void SaveWindowSettings(SettingsStore& store, const HistoryLists& lists,
                        const WindowSettings& values, const std::string& currentDirectory,
                        const WindowPlacement& currentPlacement, bool maximised);

}  // namespace sendra
