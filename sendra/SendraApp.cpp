#include "sendra/SendraApp.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "sendra/PathRules.h"
#include "sendra/StartupStrings.h"
#include "sendra/VersionInfo.h"
#include "sendra/log/SystemReport.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/MessageFormat.h"

namespace sendra {
namespace {

constexpr int kLogLevelCount = 7;
constexpr int kLogFileCount = 4;
// Each log file is rotated at this size, so a log set holds at most 16 files of it. Large
// enough that a run at level 6 (a hex dump of every block) keeps minutes of traffic per
// file: 256 KiB would rotate the earlier runs' files away within one transfer.
constexpr long kLogSizeLimit = 8L * 1024 * 1024;
// Automation servers running at once that each get log files of their own.
constexpr int kAutomationLogSets = 16;

std::string programDirectoryFor(const std::vector<std::string>& argv) {
    std::string directory = platform::programDirectory().string();
    if (directory.empty() && !argv.empty()) {
        directory = DirectoryOf(argv.front());
        if (IsRelativePath(directory)) {
            directory = WithTrailingSeparator(platform::currentDirectory()) + directory;
        }
    }
    return WithTrailingSeparator(directory);
}

std::vector<std::string> withArgv0(std::vector<std::string> argv) {
    if (argv.empty()) argv.push_back(platform::programPath().string());
    return argv;
}

int logPathMessage(int checkResult) {
    switch (checkResult) {
        case DIR_IS_FILE:
            return IDS_LOGPATH_IS_FILE;
        case DIR_IS_DEVICE:
            return IDS_LOGPATH_IS_DEVICE;
        case DIR_READONLY:
            return IDS_LOGPATH_READONLY;
        default:
            return IDS_LOGPATH_INVALID;
    }
}

void showStop(int stringId, const std::string& argument = {}) {
    ShowMessageBox(FormatString(StartupString(stringId), {argument}), MB_OK | MB_ICONSTOP);
}

std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote is escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

}  // namespace

bool TakeAutomationSwitch(std::vector<std::string>& arguments, const platform::PathStyle& style) {
    bool found = false;
    for (std::string& arg : arguments) {
        if (arg.empty() || style.switchPrefixes.find(arg.front()) == std::string_view::npos)
            continue;
        for (const std::string_view word : {"Embedding", "Automation"}) {
            if (std::string_view(arg).substr(1, word.size()) == word) {
                arg.erase(1, word.size());
                found = true;
                break;
            }
        }
    }
    return found;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& arg : arguments) {
        if (!line.empty()) line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}

CSendraApp::CSendraApp(std::vector<std::string> argv)
    : m_argv(withArgv0(std::move(argv))),
      m_programDirectory(programDirectoryFor(m_argv)),
      m_commandLine(CSendraCommandLineInfo::Context{m_argv.front(), m_programDirectory,
                                                    platform::currentDirectory()}) {}

CSendraApp::~CSendraApp() {
    if (&AppLog() == &m_log) SetAppLog(nullptr);
}

std::string AutomationLogName(const std::string& applicationName, int set) {
    std::string name = applicationName + "-automation";
    if (set > 1) name += "-" + std::to_string(set);
    return name;
}

int CSendraApp::Run() {
    InitInstance();
    return ExitInstance();
}

int CSendraApp::ExitInstance() const {
    return m_exitCode == -1 ? 1 : m_exitCode;
}

bool CSendraApp::InitInstance() {
    // The executable's own name, not argv[0]: a caller may pass any argv[0], and the
    // running instance tells such starts apart by it.
    const std::string program = platform::programPath().string();
    m_appName = FileTitleOf(program.empty() ? m_argv.front() : program);
    const std::vector<std::string> arguments(m_argv.begin() + 1, m_argv.end());
    std::vector<std::string> shown = arguments;
    m_startedByAutomation = TakeAutomationSwitch(shown);
    m_rawCommandLine = JoinCommandLine(shown);
    if (m_registerAutomation) m_registerAutomation(*this, m_startedByAutomation);

    m_commandLine.ParseCommandLine(arguments);
    // Said by the start the user typed, before a hand-over: the running instance parses
    // the same line again and says nothing.
    for (const std::string& note : m_commandLine.notTaken)
        WriteMessageToStandardError(note + " (sendra --help)");
    m_appName += m_commandLine.instanceSuffix;
    m_instance = std::make_unique<SingleInstance>(m_appName);
    // A start by an automation client never looks for another instance.
    if (!m_startedByAutomation && !ApplySingleInstanceRule()) return false;

    m_settings = SettingsStore::ForApplication(m_appName);
    OpenLog();
    LogLine(1, m_argv.front() + " " + m_rawCommandLine);
    LogNumber(2, "CmdShow:", kShowNormal);
    // A start that cannot enforce the single-instance rule says so where it is always seen.
    for (const std::string& note : m_instance->Notes()) LogLine(1, note);
    for (const std::string& note : m_commandLine.notTaken) LogLine(1, "Not taken: " + note);

    RunMainWindow();
    // Everything happened inside the main window; there is no message loop to run.
    return false;
}

bool CSendraApp::ApplySingleInstanceRule() {
    std::vector<std::string> handedOver{m_argv.front()};
    // File names as this start resolved them: the running instance has its own directory.
    const std::vector<std::string> resolved =
        m_commandLine.WithResolvedFiles({m_argv.begin() + 1, m_argv.end()});
    handedOver.insert(handedOver.end(), resolved.begin(), resolved.end());
    switch (m_instance->Apply(handedOver)) {
        case SingleInstance::Result::HandedOver:
            m_exitCode = 0;
            return false;
        case SingleInstance::Result::NotReachable:
            m_exitCode = 1;
            return false;
        case SingleInstance::Result::FirstInstance:
            break;
    }
    if (m_argv.size() == 2 && m_commandLine.endAfterJob) {
        // "-e" alone asks a running instance to end; there is none.
        m_exitCode = 0;
        return false;
    }
    return true;
}

void CSendraApp::OpenLog() {
    const LoggingChoice choice = ChooseLogging(m_settings, m_commandLine,
                                                DefaultLogDirectory(m_programDirectory, m_appName));
    // A server started for an automation client has nobody at its window to answer a box
    // (its client waits for it meanwhile): what would be a box goes to standard error.
    const auto report = [this](int stringId, const std::string& argument) {
        if (!m_startedByAutomation) {
            showStop(stringId, argument);
            return;
        }
        WriteMessageToStandardError(FormatString(StartupString(stringId), {argument}));
    };
    bool reported = false;
    if (choice.level >= 0) {
        const int check = CheckOrCreateDirectory(choice.directory);
        if (check != DIR_OK) {
            report(logPathMessage(check), choice.directory);
            reported = true;
        }
    }
    const bool enabled = choice.level >= 0 && choice.enabled;
    LogParams params;
    params.levelCount = kLogLevelCount;
    params.maxLevel = std::clamp(choice.level, 0, kLogLevelCount - 1);
    params.fileCount = kLogFileCount;
    params.sizeLimit = kLogSizeLimit;
    params.headerTitle = std::string(kProductName) + " - " + std::string(kProductVersion);
    params.appName = m_appName;
    params.logDir = choice.directory;
    params.osText = GetOSVersionText();
    bool opened = false;
    if (!m_startedByAutomation) {
        opened = m_log.Open(params, enabled);
    } else {
        // The window the user runs holds the application's files, and every client has a
        // server of its own: servers log to files of their own, the first set that no
        // other server holds.
        for (int n = 1; n <= kAutomationLogSets && !opened; ++n) {
            params.appName = AutomationLogName(m_appName, n);
            opened = m_log.Open(params, enabled);
            if (!enabled) break;
        }
    }
    if (!opened && !reported) report(IDS_LOG_INIT_FAILED, {});
    SetAppLog(&m_log);
}

void CSendraApp::RunMainWindow() {
    // Until a main window is plugged in, start-up ends here with the exit code of a window
    // that set none.
    if (!m_runMainWindow) return;
    MainWindowStart start{*this, m_commandLine};
    start.tiny =
        m_commandLine.tinyWindow || m_settings.GetInt(settings::kSettings, settings::kTiny, 0) != 0;
    start.dialogTemplate =
        start.tiny ? MainWindowStart::IDD_SENDRA_TINY : MainWindowStart::IDD_SENDRA_DIALOG;
    start.overwriteWarningOff = m_commandLine.noOverwriteWarning;
    start.showState = kShowNormal;
    m_exitCode = m_runMainWindow(start);
}

}  // namespace sendra
