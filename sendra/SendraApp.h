#pragma once
// CSendraApp: sendra's start-up, from the command line to the main window, and the exit
// code of the process.
//
// Start-up, in order: take the application name from the executable's file name; recognise a start
// by an automation client ("-Embedding" or "-Automation" in the raw command line); parse the
// command line and append its instance suffix to the application name; unless started by
// automation, apply the single-instance rule (hand the command line over and end); read
// the logging settings, check or create the log directory (a stop box when it is unusable),
// open the log and write the first lines; then run the main window and end with its exit
// code.
//
// The main window plugs in through SetMainWindowRunner. Without one, start-up ends after
// the first log lines with the exit code of a window that set none (1).

#include <functional>
#include <string>
#include <vector>

#include "sendra/SendraCommandLineInfo.h"
#include "sendra/SendraSettings.h"
#include "sendra/SettingsStore.h"
#include "sendra/SingleInstance.h"
#include "sendra/log/CLogSystem.h"

namespace sendra {

class CSendraApp;

// What start-up hands the main window.
struct MainWindowStart {
    static constexpr int IDD_SENDRA_DIALOG = 102;
    static constexpr int IDD_SENDRA_TINY = 114;

    CSendraApp& app;
    CSendraCommandLineInfo& commandLine;  // with the file list the window and worker use
    bool tiny = false;                    // the command line or "Tiny" asked for it
    int dialogTemplate = IDD_SENDRA_DIALOG;
    bool overwriteWarningOff = false;  // the window's "WriteWarning" is 0 for this run
    int showState = 1;                 // how the program was asked to show its window
};

// Creates the main window, runs it until it closes and returns its exit code (-1 when it
// set none).
using MainWindowRunner = std::function<int(MainWindowStart&)>;

// Registers the automation object: as running when the program was started by an
// automation client, else writes its registration for later clients.
using AutomationRegistrar = std::function<void(CSendraApp&, bool startedByAutomation)>;

class CSendraApp {
public:
    static constexpr int kShowNormal = 1;

    // argv: the process's arguments, argv[0] first.
    explicit CSendraApp(std::vector<std::string> argv);
    ~CSendraApp();
    CSendraApp(const CSendraApp&) = delete;
    CSendraApp& operator=(const CSendraApp&) = delete;

    void SetMainWindowRunner(MainWindowRunner runner) { m_runMainWindow = std::move(runner); }
    void SetAutomationRegistrar(AutomationRegistrar registrar) {
        m_registerAutomation = std::move(registrar);
    }

    // Runs start-up and the main window; returns the process exit code: 0 success (or the
    // command line was handed over, or "-e" alone with nothing to end), 1 failure, 2 aborted
    // or closed, 3 port or cradle set-up failed, 4 continuous receive timed out.
    int Run();

    // The executable's name followed by the instance suffix: the settings file's and the
    // single-instance name.
    const std::string& ApplicationName() const { return m_appName; }
    const std::string& ProgramDirectory() const { return m_programDirectory; }
    const std::vector<std::string>& Argv() const { return m_argv; }
    // argv[1..] as one command line (arguments with blanks or quotes quoted).
    const std::string& RawCommandLine() const { return m_rawCommandLine; }
    bool StartedByAutomation() const { return m_startedByAutomation; }

    CSendraCommandLineInfo& CommandLine() { return m_commandLine; }
    CLogSystem& Log() { return m_log; }
    SettingsStore& Settings() { return m_settings; }
    HistoryLists& History() { return m_history; }
    // The single-instance state; the main window's copy-data listener listens at its
    // SocketPath() (only when HoldsLock()).
    SingleInstance& Instance() { return *m_instance; }
    // False before start-up has applied the single-instance rule (a window run on its own).
    bool HasInstance() const { return m_instance != nullptr; }

    int ExitCode() const { return m_exitCode; }
    void SetExitCode(int code) { m_exitCode = code; }

private:
    bool InitInstance();
    int ExitInstance() const;
    bool ApplySingleInstanceRule();
    void OpenLog();
    void RunMainWindow();

    std::vector<std::string> m_argv;
    std::string m_programDirectory;
    std::string m_appName;
    std::string m_rawCommandLine;
    bool m_startedByAutomation = false;
    CSendraCommandLineInfo m_commandLine;
    CLogSystem m_log;
    SettingsStore m_settings{std::string()};
    HistoryLists m_history;
    std::unique_ptr<SingleInstance> m_instance;
    int m_exitCode = 1;
    MainWindowRunner m_runMainWindow;
    AutomationRegistrar m_registerAutomation;
};

// Whether the arguments ask for an automation start: a switch (an argument starting with a
// switch prefix) whose text begins with "Embedding" or "Automation", case-sensitive, which is
// how the switch table matches those rows. The word is removed from such arguments, as the
// raw command line shows them; no other argument is touched.
bool TakeAutomationSwitch(std::vector<std::string>& arguments,
                          const platform::PathStyle& style = platform::kNativeStyle);

// Arguments joined with blanks; one with a blank, tab or quote (or an empty one) in
// double quotes, so that the Windows splitting rules give the arguments back.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// The file-name stem of the log of an automation server that took log set `set` (1 for
// the first): "<application>-automation", then "<application>-automation-2", ...
std::string AutomationLogName(const std::string& applicationName, int set);

}  // namespace sendra
