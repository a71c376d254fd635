/*
 * Merges the command line's choices with the settings store and the program's defaults into what
 * logging and the main window start with, and writes the window's state back when it is destroyed.
 * ChooseLogging and LoadWindowSettings each let a value given on the command line win over the
 * stored one, which in turn wins over a built-in default. The default log and transfer directories
 * come from one helper that prefers the program's own directory. LoadWindowSettings loads the
 * history lists before it chooses the transfer directory, because a directory from the command
 * line is added to the path history.
 */
#include "sendra/SendraSettings.h"

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "sendra/PathRules.h"
#include "sendra/SendraCommandLineInfo.h"

namespace sendra {

using namespace settings;

// Each list reads the section named by its settings constant; Save writes the same five sections,
// so every list loaded here is stored back to where it came from.
void HistoryLists::Load(const SettingsStore& store) {
    sourceNames.Load(store, kSourceNames);
    destNames.Load(store, kDestNames);
    pathNames.Load(store, kPathNames);
    descriptions.Load(store, kDescriptions);
    autoExecNames.Load(store, kAutoExecNames);
}

void HistoryLists::Save(SettingsStore& store) const {
    sourceNames.Save(store, kSourceNames);
    destNames.Save(store, kDestNames);
    pathNames.Save(store, kPathNames);
    descriptions.Save(store, kDescriptions);
    autoExecNames.Save(store, kAutoExecNames);
}

// Starts from the command line's level, enabled flag and directory. When "Debug" is enabled, it
// replaces the level and the enabled flag, and it replaces the directory unless its path is empty.
// Only a level still at -2 (not given) falls back to "Logging". Example: "-l3" with Debug off
// keeps level 3 and never reads Logging's level or enable; with Debug Enable=1 the level becomes
// Debug's LogLevel, 6 when that is absent.
LoggingChoice ChooseLogging(const SettingsStore& store, const CSendraCommandLineInfo& commandLine,
                            const std::string& defaultDirectory) {
    LoggingChoice choice{commandLine.logLevel, commandLine.loggingEnabled,
                         commandLine.logDirectory};
    if (store.GetInt(kDebug, kEnable, 0) != 0) {
        choice.enabled = true;
        choice.level = store.GetInt(kDebug, kLogLevel, 6);
        const std::string debugPath = store.GetString(kDebug, kLogPath, "");
        if (!debugPath.empty()) choice.directory = debugPath;
    }
    if (choice.level == -2) {
        choice.level = store.GetInt(kLogging, kLogLevel, 1);
        choice.enabled = store.GetInt(kLogging, kEnable, 1) != 0;
    }
    // The directory falls through in turn: the command line or Debug path already set, then
    // Logging's LogPath, then the caller's default.
    if (choice.directory.empty()) choice.directory = store.GetString(kLogging, kLogPath, "");
    if (choice.directory.empty()) choice.directory = defaultDirectory;
    return choice;
}

namespace {

// subdirectory beside a program that may write there; otherwise the application's folder
// under the per-user base (with tail), or beside the program when there is no such base.
std::string besideProgramOrPerUser(const std::string& programDirectory, const std::string& userBase,
                                   const std::string& applicationName,
                                   std::string_view subdirectory, std::string_view tail) {
    // Uses the program directory plus subdirectory when the program may write there, or when there
    // is no per-user base. Otherwise it uses the base, a fixed folder, the application name made
    // safe as one file name, and tail. The transfer default passes "/xfer" as tail so that both
    // branches end in the same subdirectory; the log default passes none.
    if (platform::mayWriteBesideProgram(programDirectory) || userBase.empty())
        return WithTrailingSeparator(programDirectory + std::string(subdirectory));
    return WithTrailingSeparator(userBase + "/Talvern/" + platform::safeFileName(applicationName) +
                                 std::string(tail));
}

}  // namespace

std::string DefaultLogDirectory(const std::string& programDirectory,
                                const std::string& applicationName) {
    return besideProgramOrPerUser(programDirectory, platform::userStateDirectory(), applicationName,
                                  kDefaultLogSubdirectory, "");
}

std::string DefaultTransferDirectory(const std::string& programDirectory,
                                     const std::string& applicationName) {
    return besideProgramOrPerUser(programDirectory, platform::userDataDirectory(), applicationName,
                                  kDefaultXferSubdirectory,
                                  "/" + std::string(kDefaultXferSubdirectory));
}

namespace {

// A command-line directory wins; it is given a trailing separator and is recorded in the path
// history as a side effect. Next comes the current directory when the caller asks for it, returned
// without adding a separator, then the stored "XferDir", then the default.
std::string chooseTransferDirectory(const SettingsStore& store, HistoryLists& lists,
                                    const CSendraCommandLineInfo& commandLine, bool useCurrentDir,
                                    const std::string& defaultDirectory) {
    if (!commandLine.transferDirectory.empty()) {
        const std::string directory = WithTrailingSeparator(commandLine.transferDirectory);
        lists.pathNames.AddPath(directory);
        return directory;
    }
    if (useCurrentDir) return commandLine.currentDirectory;
    std::string directory = store.GetString(kSettings, kXferDir, "");
    return directory.empty() ? defaultDirectory : directory;
}

// Takes the command line's placement only when both its left and top are non-negative; otherwise
// it parses the stored "WindowPos", which may yield none. A command-line show state of at most 10
// then replaces the chosen one. Example: left -1 with show state 3 gives the stored position with
// show state 3, if the stored text parsed.
std::optional<WindowPlacement> choosePlacement(const SettingsStore& store,
                                               const CSendraCommandLineInfo& commandLine) {
    const WindowPlacement& given = commandLine.windowPlacement;
    std::optional<WindowPlacement> placement;
    if (given.normalPosition.left >= 0 && given.normalPosition.top >= 0) {
        placement = given;
    } else {
        placement = ParseWindowPos(store.GetString(kSettings, kWindowPos, ""));
    }
    if (placement && given.showState <= 10) placement->showState = given.showState;
    return placement;
}

// Strips trailing native separators but keeps a lone one, so "/" stays "/" and "/data/xfer//"
// compares equal to "/data/xfer".
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == platform::kNativeStyle.separator) path.pop_back();
    return path;
}

}  // namespace

// Each value is the command line's unless it holds its "not given" marker (empty, 0 or -1);
// otherwise the stored value or its default is used. "UseCurrentDirForXfer" is read first because
// the transfer directory depends on it. noOverwriteWarning forces writeWarning to 0 without
// reading the store.
WindowSettings LoadWindowSettings(SettingsStore& store, HistoryLists& lists,
                                  const CSendraCommandLineInfo& commandLine,
                                  const std::string& defaultTransferDirectory) {
    const CSendraCommandLineInfo& cl = commandLine;
    WindowSettings v;
    lists.Load(store);
    v.useCurrentDirForXfer = store.GetInt(kSettings, kUseCurrentDirForXfer, 0) != 0;
    v.transferDirectory =
        chooseTransferDirectory(store, lists, cl, v.useCurrentDirForXfer, defaultTransferDirectory);

    v.portName = !cl.portName.empty() ? cl.portName
                                      : store.GetString(kSettings, kPortName, kDefaultPortName);
    v.baudRate = cl.baudRate != 0 ? cl.baudRate : store.GetInt(kSettings, kBaud, kDefaultBaud);
    v.cradleType = cl.cradleType != -1 ? cl.cradleType : store.GetInt(kSettings, kDockwell, 0);
    v.writeWarning =
        cl.noOverwriteWarning ? 0 : store.GetInt(kSettings, kWriteWarning, kDefaultWriteWarning);
    v.protocol = cl.protocol != -1 ? cl.protocol : store.GetInt(kSettings, kProtocol, 0);
    v.noAutoExec = cl.noAutoExec;
    // With noAutoExec set, autoExecProgram stays empty, and SaveWindowSettings later writes that
    // empty string as "AutoExec".
    if (!cl.noAutoExec) {
        v.autoExecProgram = !cl.autoExecProgram.empty() ? cl.autoExecProgram
                                                        : store.GetString(kSettings, kAutoExec, "");
    }
    v.fileName = store.GetString(kSettings, kFileName, "");
    v.stayOnTop = store.GetInt(kSettings, kStayOnTop, 0) != 0;
    v.continuousTimeout = cl.continuousTimeout != -1 ? cl.continuousTimeout
                                                     : store.GetInt(kSettings, kCModeTimeout, 0);
    v.singleReceiveTimeout = cl.singleReceiveTimeout != -1
                                 ? cl.singleReceiveTimeout
                                 : store.GetInt(kSettings, kSingleRXTimeout, 0);
    // Stores the timeout in use now, so a command-line value of 0 is kept, which
    // SaveWindowSettings would skip.
    store.WriteInt(kSettings, kCModeTimeout, v.continuousTimeout);

    v.placement = choosePlacement(store, cl);
    // Only stayOnTop is saved, so a topmost request from "wp" lasts only for this run.
    v.topmostThisRun = v.stayOnTop || cl.placementStayOnTop;
    return v;
}

// "XferDir" is written only when the transfer directory differs from the current directory after
// trailing separators are removed. As a result, a directory used only through
// "UseCurrentDirForXfer" does not replace the stored one. A zero timeout and a negative protocol
// leave their stored values as they are.
void SaveWindowSettings(SettingsStore& store, const HistoryLists& lists, const WindowSettings& v,
                        const std::string& currentDirectory,
                        const WindowPlacement& currentPlacement, bool maximised) {
    lists.Save(store);
    store.WriteString(kSettings, kPortName, v.portName);
    if (!v.fileName.empty()) store.WriteString(kSettings, kFileName, v.fileName);
    if (withoutTrailingSeparators(v.transferDirectory) !=
        withoutTrailingSeparators(currentDirectory)) {
        store.WriteString(kSettings, kXferDir, v.transferDirectory);
    }
    store.WriteString(kSettings, kAutoExec, v.autoExecProgram);
    store.WriteInt(kSettings, kBaud, v.baudRate);
    store.WriteInt(kSettings, kDockwell, v.cradleType);
    store.WriteInt(kSettings, kWriteWarning, v.writeWarning);
    store.WriteInt(kSettings, kUseCurrentDirForXfer, v.useCurrentDirForXfer ? 1 : 0);
    store.WriteInt(kSettings, kStayOnTop, v.stayOnTop ? 1 : 0);
    if (v.continuousTimeout > 0) store.WriteInt(kSettings, kCModeTimeout, v.continuousTimeout);
    if (v.protocol >= 0) store.WriteInt(kSettings, kProtocol, v.protocol);
    store.WriteString(kSettings, kWindowPos, FormatWindowPos(currentPlacement, maximised));
}

}  // namespace sendra
