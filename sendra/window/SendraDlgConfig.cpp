// The main window's side of the configuration sheet: filling the sheet, applying what the
// user changed, and the window operations used for it.

#include "sendra/PathRules.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/worker/ThreadException.h"
#include "sendra/worker/XferThread.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

namespace {
// String-table id passed to LoadString for the message box that ApplyConfig shows when the log
// directory or the log's enabled state changes.
constexpr unsigned kIdsLogChangeAtRestart = 1048;
// Bit that ApplyConfig clears from the sheet's write-warning mask before it is stored in m_values
// and passed to the worker.
constexpr int kWarningNotLoaded = 0x8000;
}  // namespace

// Builds the sheet's starting values from the window's settings and from the log system's live
// directory, level and enabled state. OnConfig keeps this same copy as the "before" snapshot, so
// ApplyConfig acts only on fields the user actually moved.
ConfigValues CSendraDlg::FillConfig() const {
    ConfigValues v;
    v.portName = m_values.portName;
    v.autoExecProgram = m_values.autoExecProgram;
    v.transferDirectory = m_values.transferDirectory;
    const CLogSystem& log = m_app.Log();
    v.logDirectory = log.Directory();
    v.logLevel = log.GetMaxLevel();
    v.logEnabled = log.IsEnabled();
    v.cradleType = m_values.cradleType;
    v.writeWarning = m_values.writeWarning;
    v.baudRate = m_values.baudRate;
    v.useCurrentDirectory = m_values.useCurrentDirForXfer;
    v.protocol = m_values.protocol;
    v.tiny = m_bTiny;
    v.stayOnTop = m_values.stayOnTop;
    // A negative timeout reaches the sheet as 0 (for example, -1 becomes 0). If the user leaves
    // the field alone, before and after both hold 0, so ApplyConfig never overwrites the stored
    // negative value.
    v.continuousTimeout = m_values.continuousTimeout < 0 ? 0 : m_values.continuousTimeout;
    return v;
}

void CSendraDlg::OnConfig() {
    // The pages edit copies of the history lists too: Cancel must leave them as they were.
    HistoryLists lists = m_app.History();
    CConfigPS sheet(lists, m_app.Settings(), this);
    const ConfigValues before = FillConfig();
    sheet.m_values = before;
    LogLine(1, "CSendraDlg::OnConfig");
    // The file and folder dialogs the pages open remember their folders in the sheet's
    // copy, which OK writes back: in the window's own lists they would be written over.
    SetFileDialogHistory(&lists);
    const int answer = sheet.exec();
    // File dialogs are pointed back at the window's own lists before the answer is checked, so
    // Cancel restores them too.
    SetFileDialogHistory(&m_app.History());
    if (answer != QDialog::Accepted) return;
    LogLine(1, "OnConfig OK");
    // Only OK lets the sheet's edited copy of the history lists replace the application's lists.
    m_app.History() = lists;
    ApplyConfig(before, sheet.m_values, sheet.TypedPorts());
}

// Applies only what differs from the snapshot. Most fields are compared with before. The transfer
// directory is compared with m_values instead. The port is set up again even when it is unchanged,
// if the last set-up failed, is still running, or found no cradle.
void CSendraDlg::ApplyConfig(const ConfigValues& before, const ConfigValues& v,
                             const std::vector<std::string>& typedPorts) {
    SettingsStore& store = m_app.Settings();
    if (v.protocol != before.protocol) ChangeProtocol(v.protocol);
    if (v.continuousTimeout != before.continuousTimeout) {
        LogNumber(1, "Changing CMode timeout: ", v.continuousTimeout);
        ChangeContinuousTimeout(v.continuousTimeout);
    }
    if (v.writeWarning != before.writeWarning) {
        LogNumber(1, "Changing file warnings", v.writeWarning);
        // The not-loaded bit is stripped before storing, although the log line above shows the
        // sheet's full value.
        m_values.writeWarning = v.writeWarning & ~kWarningNotLoaded;
        if (m_pWorker) m_pWorker->SetOptions(static_cast<std::uint32_t>(m_values.writeWarning));
    }
    const bool dirChanged = v.logDirectory != before.logDirectory;
    const bool enableChanged = v.logEnabled != before.logEnabled;
    const bool levelChanged = v.logLevel != before.logLevel;
    if (dirChanged || enableChanged || levelChanged) {
        // One combined log line covers any mix of directory, enable and level changes.
        m_app.Log().LogPair(1, "Changing Log: " + v.logDirectory + " ", v.logLevel,
                            v.logEnabled ? 1 : 0);
    }
    if (dirChanged) {
        ShowMessageBox(std::string(LoadString(kIdsLogChangeAtRestart)), MB_OK);
        store.WriteString(settings::kLogging, settings::kLogPath, v.logDirectory);
    }
    if (enableChanged) {
        // The restart message appears only once, even when the directory and the enable flag
        // change together. The level change, by contrast, takes effect at once through
        // SetMaxLevel.
        if (!dirChanged) ShowMessageBox(std::string(LoadString(kIdsLogChangeAtRestart)), MB_OK);
        store.WriteInt(settings::kLogging, settings::kEnable, v.logEnabled ? 1 : 0);
    }
    if (levelChanged) {
        m_app.Log().SetMaxLevel(v.logLevel);
        store.WriteInt(settings::kLogging, settings::kLogLevel, v.logLevel);
    }
    // Only the stored setting changes here; m_bTiny is left as it is for this run.
    if (v.tiny != before.tiny) store.WriteInt(settings::kSettings, settings::kTiny, v.tiny ? 1 : 0);
    m_values.useCurrentDirForXfer = v.useCurrentDirectory;
    if (v.useCurrentDirectory) {
        // The directory sendra was started in: the process's own moves with every file
        // dialog (a browse to /usr/bin would become the transfer directory).
        ChangeTransferDirectory(WithTrailingSeparator(m_strCurrentDirectory));
    } else if (v.transferDirectory != m_values.transferDirectory) {
        // ChangeTransferDirectory rejects a directory that fails its check and logs the failure.
        // That leaves m_values unchanged, and the result is ignored here.
        ChangeTransferDirectory(v.transferDirectory);
    }
    if (v.autoExecProgram != before.autoExecProgram) {
        LogLine(1, "Changing auto exec");
        m_values.noAutoExec = false;
        m_values.autoExecProgram = v.autoExecProgram;
        if (m_pWorker) m_pWorker->SetupAutoExec(v.autoExecProgram);
    }
    // Ports the user typed are added to the saved port history only when the chosen port actually
    // changed.
    if (!typedPorts.empty() && v.portName != before.portName) {
        CHistoryList history;
        history.Load(store, settings::kPortHistory);
        for (const std::string& port : typedPorts) history.Add(port);
        history.Save(store, settings::kPortHistory);
    }
    if (v.portName != before.portName || v.baudRate != before.baudRate ||
        v.cradleType != before.cradleType || m_nState == STATE_PORT_FAILED || m_bSetup ||
        m_bNoCradle) {
        ChangePortSettings(v.portName, v.baudRate, v.cradleType);
    }
    // Runs on every OK, because the port set-up above may have been skipped.
    setPortText();
    if (v.stayOnTop != before.stayOnTop) {
        LogNumber(1, "Changing stay on top mode: ", v.stayOnTop ? 1 : 0);
        ChangeStayOnTop(v.stayOnTop);
    }
}

// Setting a window flag hides a shown window, so the window is shown again only if it was visible
// beforehand.
void CSendraDlg::ChangeStayOnTop(bool on) {
    m_values.stayOnTop = on;
    m_values.topmostThisRun = on;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
}

}  // namespace sendra
