/*
 * Drives the upgrade wizard: Load reads settings and command line, checks the base directory and
 * both utilities, starts the start-up sendra pair and builds the view; NextStep and Back then move
 * m_step, and RunStep or the dialog callbacks start each step's program. Starts never wait: each
 * exit handler queues an Ended record in the shared ExitBox and notifies the host, and
 * DeliverProgramExits later drains that queue into step outcomes. Every step start bumps a
 * per-step serial, so only the latest start of a step reports.
 */
#include "upgrader/UpgradeWizard.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ShortName.h"
#include "upgrader/Descriptions.h"

namespace fs = std::filesystem;

namespace upgrader {
namespace {

constexpr const char* kImodeTitle = "Veltrix Upgrade Wizard";
constexpr const char* kDebugTitle = "upgrader";
constexpr const char* kWarningTitle = "Warning";
constexpr const char* kNoBaseDirectory =
    "The Veltrix OS and Development System directory could not be found, please reinstall the "
    "Veltrix OS and Development System.";
constexpr const char* kNoCradleTool =
    "The Dockwell configuration program could not be found, please reinstall the Veltrix OS "
    "and Development System.";
constexpr const char* kNoTransferProgram =
    "The communication program could not be found, please reinstall the Veltrix OS and "
    "Development System.";
constexpr const char* kWrongFileTitle = "Wrong File";
constexpr const char* kWrongFile =
    "You do not have the correct file on your system for the radio type you selected";

constexpr std::array<const char*, 3> kBaudCaptions = {"9600", "38400", "57600"};
// CommPort values 1 to 4 select a list entry; any other value is shown as a device name.
constexpr int kPortCount = 4;

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool holdsAFile(const fs::path& directory) {
    std::error_code ec;
    // Only a regular file counts; subdirectories are skipped, and an unreadable folder or an
    // iteration error counts as empty.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (fileExists(it->path())) return true;
    }
    return false;
}

std::string programName(const Command& command) {
    return fs::path(command.front()).filename().string();
}

}  // namespace

// The start-up pair exists to make sendra store its transfer directory and to leave no
// sendra running: the first start opens an instance, the "-e" start hands it the end. A
// "-e" that comes before the first holds its instance lock finds no instance and ends at
// once, and the first then stays open: it holds the port docktune needs, and the steps'
// files go to it with their protocol, rate and port dropped. So "-e" is started again, a
// pause after each one has ended, for as long as the first runs.
constexpr std::chrono::milliseconds kStartupEndPause{250};
// Enough for a first start that takes half a minute to open; one that never opens is left.
constexpr int kStartupEndAttempts = 120;

// Shared between the wizard and every exit handler through shared_ptr, so a handler that runs
// after the wizard is destroyed still has a valid queue.
struct UpgradeWizard::ExitBox {
    struct Ended {
        int step;  // 0: a "-e" start of the start-up pair
        unsigned serial;
        StartedProgram program;
        int code;
    };
    std::mutex mutex;
    WizardHost* host = nullptr;  // gone once the wizard is
    std::vector<Ended> ended;
    // Set by the first start-up sendra's exit handler and read without the mutex, hence atomic.
    std::atomic<bool> firstStartEnded{false};

    void push(Ended e) {
        // The host is notified while the mutex is held, so the destructor cannot clear host
        // between the check and the call.
        std::lock_guard lock(mutex);
        ended.push_back(std::move(e));
        if (host) host->programEnded();
    }
};

// Gives nullopt when the base is not an existing directory; otherwise the short form when it names
// the same directory, else the normalized path.
std::optional<std::string> ResolveShortBase(const std::string& base) {
    fs::path path = fs::path(base).lexically_normal();
    if (path.has_parent_path() && !path.has_filename()) path = path.parent_path();
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    const auto shortForm = platform::shortPath(path);
    if (shortForm && fs::equivalent(*shortForm, path, ec)) return shortForm->string();
    return path.string();
}

UpgradeWizard::UpgradeWizard(WizardHost& host, ProgramLauncher& launcher, fs::path releaseFolder,
                             fs::path settingsFile, Version version)
    : m_host(host),
      m_launcher(launcher),
      m_releaseFolder(std::move(releaseFolder)),
      m_ini(std::move(settingsFile)),
      m_version(version),
      m_exits(std::make_shared<ExitBox>()) {
    m_exits->host = &m_host;
}

UpgradeWizard::~UpgradeWizard() {
    // Waits for a push that is notifying the host; exits queued afterwards are kept but announced
    // to no one.
    std::lock_guard lock(m_exits->mutex);
    m_exits->host = nullptr;
}

// Settings come first, since the command line may raise debug or safe mode over them; base and
// utilities are checked before any program starts. On every false return, the host has already
// been told to end the program.
bool UpgradeWizard::Load(const std::vector<std::string>& argv) {
    m_safeMode = false;
    GetAllAppSettings();
    ParseCommandLine(CommandLineOf(argv));
    if (!ProcessCommandLine()) {
        m_host.endProgram();
        return false;
    }
    const auto shortBase = ResolveShortBase(baseDirectory());
    const auto warn = [this](const char* text) {
        m_host.messageBox(text, kWarningTitle, MessageIcon::Exclamation, MessageButtons::Ok);
        m_host.endProgram();
        return false;
    };
    if (!shortBase) return warn(kNoBaseDirectory);
    m_shortBase = *shortBase;
    // Checked under the short base, the same path the commands will use.
    const std::string utilities = JoinPath(m_shortBase, m_settings.utildir);
    if (!fileExists(JoinPath(utilities, m_settings.docktune))) return warn(kNoCradleTool);
    if (!fileExists(JoinPath(utilities, m_settings.comm))) return warn(kNoTransferProgram);
    if (!startStartupCommands()) {
        endWith(kLoadError);
        return false;
    }

    m_step = 0;
    m_stepCount = m_settings.stepCount();
    GetDetails();
    // Replaces the speed-dependent texts loaded just before; an unknown baud keeps the 'a' texts.
    SelectBaudDescriptions(m_settings.baud);

    m_view = WizardView{};
    m_view.title = m_settings.title;
    m_view.details = m_descriptions[0];
    for (std::size_t i = 0; i < m_view.steps.size(); ++i) {
        m_view.steps[i].caption = m_settings.buttons[i];
        m_view.steps[i].visible = !m_settings.buttons[i].empty();
    }
    return true;
}

void UpgradeWizard::GetAllAppSettings() {
    m_settings = upgrader::GetAllAppSettings(m_ini);
}

void UpgradeWizard::ParseCommandLine(const std::string& commandLine) {
    m_arguments = upgrader::ParseCommandLine(commandLine);
}

bool UpgradeWizard::ProcessCommandLine() {
    const CommandLineRequests requests = ScanCommandLine(m_arguments);
    if (requests.imode) {
        const std::string prompt =
            ReadSetting(m_ini, kProgramSection, "imodeprompt", kImodePromptDefault);
        if (m_host.messageBox(prompt, kImodeTitle, MessageIcon::None, MessageButtons::YesNo) ==
            MessageAnswer::No) {
            return false;
        }
    }
    // The command line can switch debug on over the file, never off.
    if (requests.debug) m_settings.debugMode = true;
    if (requests.safe) m_safeMode = true;
    return true;
}

std::string UpgradeWizard::baseDirectory() const {
    // A release folder names its base relative to itself, so that it can be moved as a whole.
    const fs::path base(m_settings.baseinsdir);
    // baseinsdir "veltsys" with release folder "/opt/rel" gives "/opt/rel/veltsys".
    return base.is_absolute() ? base.string() : (m_releaseFolder / base).string();
}

fs::path UpgradeWizard::descriptionPath(int step, char variant) const {
    const fs::path name(DescriptionFileName(m_ini, step, variant));
    return name.is_absolute() ? name : m_releaseFolder / name;
}

void UpgradeWizard::loadDescription(int step, char variant) {
    m_descriptions.at(step) = ReadDescriptionFile(descriptionPath(step, variant));
}

void UpgradeWizard::GetDetails() {
    // Steps 0 to 6 get their 'a' texts; step 0 then ends with the build line, e.g. "Build
    // 01.000.061".
    for (int step = 0; step <= 6; ++step) loadDescription(step, 'a');
    m_descriptions[0] +=
        "\r\n\r\n" + BuildLine(m_version.major, m_version.minor, m_version.revision);
}

void UpgradeWizard::SelectBaudDescriptions(const std::string& baud) {
    char variant = 0;
    if (baud == "38400") {
        variant = 'b';
    } else if (baud == "57600") {
        variant = 'c';
    } else if (baud == "9600") {
        variant = 'a';
    } else {
        return;
    }
    // Only steps 2 to 5 have speed variants; steps 0, 1 and 6 always keep their 'a' texts.
    for (int step : {5, 2, 3, 4}) loadDescription(step, variant);
}

// Rebuilds the view for m_step, enabling only the current step 1 to 5. A step whose files are
// missing keeps its frame, loses its button and shows its 'd' text; step 5 with a stack file
// present opens the radio choice.
void UpgradeWizard::UpdateSteps() {
    for (auto& s : m_view.steps) {
        s.frameEnabled = false;
        s.buttonEnabled = false;
    }
    m_view.details.clear();
    if (m_step == 0) m_view.mainCaption = "Start";
    if (m_step == 6) m_view.mainCaption = "Exit";
    if (m_step >= 1 && m_step <= 5) {
        m_view.steps[m_step - 1].frameEnabled = true;
        m_view.steps[m_step - 1].buttonEnabled = true;
        m_view.mainCaption = "Next Step";
    }
    // File checks use the long base directory; the commands use m_shortBase.
    const std::string base = baseDirectory();
    const auto missing = [this](int step) {
        m_view.steps[step - 1].buttonEnabled = false;
        loadDescription(step, 'd');
    };
    if (m_step == 2 &&
        !fileExists(JoinPath(JoinPath(base, m_settings.bootldrdir), m_settings.bootldrf1))) {
        missing(2);
    }
    // Step 3 only needs romdir to hold some file; the product dialog checks each image.
    if (m_step == 3 && !holdsAFile(JoinPath(base, m_settings.romdir))) missing(3);
    if (m_step == 5) {
        const std::string stacks = JoinPath(base, m_settings.stackdir);
        if (!fileExists(JoinPath(stacks, m_settings.stackf2)) &&
            !fileExists(JoinPath(stacks, m_settings.stackf1))) {
            missing(5);
        } else {
            m_host.openRadioChoice();
        }
    }
    if (m_step >= 0 && m_step < static_cast<int>(m_descriptions.size())) {
        m_view.details = m_descriptions[m_step];
    }
}

void UpgradeWizard::NextStep() {
    // On the last step the main button ends the program instead of advancing.
    if (m_step >= m_stepCount) {
        m_host.endProgram();
        return;
    }
    ++m_step;
    UpdateSteps();
    afterNavigation();
}

void UpgradeWizard::Back() {
    if (m_step > 0) --m_step;
    UpdateSteps();
    afterNavigation();
}

void UpgradeWizard::afterNavigation() {
    m_view.backEnabled = m_step != 0;
    // Runs after UpdateSteps, so the main caption depends only on whether m_step has reached
    // m_stepCount.
    m_view.mainCaption = m_step == m_stepCount ? "Exit" : "Next Step";
}

void UpgradeWizard::RunStep(int step) {
    // m_running keeps the program name until its exit is delivered; while it is set, clicking only
    // rewrites the note.
    if (step >= 1 && step <= static_cast<int>(m_running.size()) && !m_running[step - 1].empty()) {
        m_view.steps[step - 1].outcome = OutcomeOfClickWhileRunning(m_running[step - 1]);
        return;
    }
    switch (step) {
        case 1:
            // Steps 1 and 3 only open a dialog here; their programs are started by StartCradleStep
            // and ProductContinue.
            m_host.openPortDialog();
            break;
        case 2:
            // Settings are reread, so edits to the file since Load reach the command.
            GetAllAppSettings();
            startStepCommand(2, StartedProgram::Transfer,
                             BootLoaderCommand(m_shortBase, m_settings));
            break;
        case 3:
            m_host.openProductDialog();
            break;
        case 4:
            GetAllAppSettings();
            startStepCommand(4, StartedProgram::Transfer, DemoCommand(m_shortBase, m_settings));
            break;
        case 5: {
            GetAllAppSettings();
            const std::string stack =
                m_radio == RadioType::Cisco ? m_settings.stackf2 : m_settings.stackf1;
            // Checked under the long base for the radio chosen last; a missing file warns and
            // reopens the radio choice instead of starting.
            if (!fileExists(JoinPath(JoinPath(baseDirectory(), m_settings.stackdir), stack))) {
                m_host.messageBox(kWrongFile, kWrongFileTitle, MessageIcon::Stop,
                                  MessageButtons::Ok);
                m_host.openRadioChoice();
                break;
            }
            startStepCommand(5, StartedProgram::Transfer,
                             StackCommand(m_shortBase, m_settings, m_radio));
            break;
        }
        default:
            break;
    }
}

PortDialogState UpgradeWizard::PortDialogOpening() const {
    PortDialogState state;
    const std::string baud = ReadSetting(m_ini, kProgramSection, "baud", "57600");
    const std::string port = ReadSetting(m_ini, kProgramSection, "CommPort", "1");
    // CommPort "3" selects index 2, while "/dev/ttyUSB0" or "05" becomes the device text, since
    // "05" differs from "5".
    const int number = std::atoi(port.c_str());
    if (number >= 1 && number <= kPortCount && port == std::to_string(number))
        state.commIndex = number - 1;
    else if (!port.empty())
        state.device = port;
    for (std::size_t i = 0; i < kBaudCaptions.size(); ++i) {
        if (baud == kBaudCaptions[i]) state.baudIndex = static_cast<int>(i);
    }
    return state;
}

bool UpgradeWizard::PortDialogContinue(int commIndex, int baudIndex) {
    // A choice that did not reach the file must not be followed by a cradle command that
    // reads the old one back.
    if (commIndex >= 0 && commIndex < kPortCount &&
        !m_ini.writeString(kProgramSection, "CommPort", std::to_string(commIndex + 1))) {
        // Reached only for a commIndex 0 to 3 whose write failed; any other index, such as a typed
        // device, leaves CommPort untouched.
        endWith(kPortDialogError);
        return false;
    }
    // Index 0 is 9600, 1 is 38400, anything else 57600.
    const std::string baud = baudIndex == 0 ? "9600" : baudIndex == 1 ? "38400" : "57600";
    if (!m_ini.writeString(kProgramSection, "Baud", baud)) {
        endWith(kPortDialogError);
        return false;
    }
    // Only after both writes succeed do the in-memory baud and the step texts follow the choice.
    m_settings.baud = baud;
    SelectBaudDescriptions(baud);
    return true;
}

void UpgradeWizard::StartCradleStep() {
    // The command keeps the short base found at start; a base directory changed in the file
    // since then does not move it.
    const ProgramSettings fresh = upgrader::GetAllAppSettings(m_ini);
    // Only the cradle command's fields are refreshed; the rest of m_settings, such as debugMode,
    // stays as it is.
    m_settings.utildir = fresh.utildir;
    m_settings.xferdir = fresh.xferdir;
    m_settings.docktune = fresh.docktune;
    m_settings.baud = fresh.baud;
    m_settings.commPort = fresh.commPort;
    startStepCommand(1, StartedProgram::CradleTool, CradleCommand(m_shortBase, m_settings));
}

std::array<ProductEntry, kProductCount> UpgradeWizard::ProductChoices() const {
    std::array<ProductEntry, kProductCount> entries;
    const std::string romDirectory = JoinPath(baseDirectory(), m_settings.romdir);
    for (int i = 0; i < kProductCount; ++i) {
        auto& e = entries[i];
        e.caption = ProductName(m_ini, i + 1);
        // Only products 1 to 6 are offered; the rest get their name but stay hidden.
        e.visible = i < 6;
        if (!e.visible) continue;
        const std::string file = ReadSetting(m_ini, kRomsSection, kProductImageKinds[i], "");
        // Selectable only when the product's ROMS key names a file present in romdir; several
        // products share a kind, such as "abios".
        e.enabled = !file.empty() && fileExists(JoinPath(romDirectory, file));
    }
    return entries;
}

void UpgradeWizard::ProductContinue(int index) {
    if (index < 0 || index >= kProductCount) return;
    const std::string file = ReadSetting(m_ini, kRomsSection, kProductImageKinds[index], "");
    startStepCommand(3, StartedProgram::Transfer, RomImageCommand(m_shortBase, m_settings, file));
}

void UpgradeWizard::RadioChoiceClosed(bool cisco) {
    m_radio = cisco ? RadioType::Cisco : RadioType::Proxim;
}

bool UpgradeWizard::startStartupCommands() {
    // Handlers capture the shared ExitBox rather than this, keeping it alive for exits that arrive
    // after the wizard is gone.
    std::shared_ptr<ExitBox> exits = m_exits;
    // The first start's exit only sets the flag and is never queued.
    const auto first = m_launcher.start(StartupFirstCommand(m_shortBase, m_settings),
                                        [exits](int) { exits->firstStartEnded = true; });
    if (first.error != platform::err::Success) return false;
    m_startupEndAttempts = 0;
    return startStartupEnd();
}

bool UpgradeWizard::startStartupEnd() {
    ++m_startupEndAttempts;
    std::shared_ptr<ExitBox> exits = m_exits;
    const auto result =
        m_launcher.start(StartupSecondCommand(m_shortBase, m_settings), [exits](int code) {
            // On the program's own watcher thread: the pause costs the window nothing. Only
            // a first start that still runs after it calls for another "-e".
            if (exits->firstStartEnded) return;
            std::this_thread::sleep_for(kStartupEndPause);
            // Rechecked after the pause, since the first start may have ended meanwhile; step 0
            // with serial 0 marks a start-up record.
            if (!exits->firstStartEnded) exits->push({0, 0, StartedProgram::Transfer, code});
        });
    return result.error == platform::err::Success;
}

bool UpgradeWizard::StartupSettled() const {
    return m_exits->firstStartEnded;
}

void UpgradeWizard::startStepCommand(int step, StartedProgram program, const Command& command) {
    // Debug mode only shows the command: nothing runs, m_running stays empty and the serial is
    // unchanged.
    if (m_settings.debugMode) {
        m_host.messageBox(CommandText(command), kDebugTitle, MessageIcon::None, MessageButtons::Ok);
        return;
    }
    const std::string name = programName(command);
    StepView& view = m_view.steps.at(step - 1);
    // The handler carries this serial, so an exit of an earlier start of the same step is ignored
    // on delivery.
    const unsigned serial = ++m_serials.at(step - 1);
    std::shared_ptr<ExitBox> exits = m_exits;
    const auto result = m_launcher.start(command, [=](int code) {
        exits->push({step, serial, program, code});
    });
    // m_running is set only on a successful start, so after a failed start the button works again
    // at once.
    if (result.error == platform::err::Success) {
        m_running.at(step - 1) = name;
        view.outcome = OutcomeOfStart(name);
    } else {
        view.outcome = OutcomeOfFailedStart(name, result.error);
    }
}

void UpgradeWizard::DeliverProgramExits() {
    std::vector<ExitBox::Ended> ended;
    {
        std::lock_guard lock(m_exits->mutex);
        // Takes the whole queue at once and releases the mutex before any relaunch or outcome
        // work.
        ended.swap(m_exits->ended);
    }
    for (const auto& e : ended) {
        if (e.step == 0) {
            // A start-up record means a "-e" ended while the first still ran; another is tried
            // unless the first has ended since or the attempt limit is reached.
            if (!m_exits->firstStartEnded && m_startupEndAttempts < kStartupEndAttempts)
                startStartupEnd();
            continue;
        }
        // Only the program the step started last speaks for the step.
        if (e.serial != m_serials.at(e.step - 1)) continue;
        m_running.at(e.step - 1).clear();
        m_view.steps.at(e.step - 1).outcome = OutcomeOfExit(e.program, e.code);
    }
}

void UpgradeWizard::endWith(const char* error) {
    // Shows the error, then asks the host to end the program; both callers return false after it.
    m_host.messageBox(error, kErrorTitle, MessageIcon::Stop, MessageButtons::Ok);
    m_host.endProgram();
}

}  // namespace upgrader
