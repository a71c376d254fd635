#pragma once
// The upgrade wizard without its windows: start-up with its checks, the step sequence, the
// command of every step and the state the main window shows. The windows (or a test) supply
// the host: message boxes, the three dialogs and the end of the program.
//
// Thread safety: everything runs on the window thread, except that WizardHost::
// programEnded may be called from any thread; the host then calls DeliverProgramExits on
// the window thread.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "upgrader/CommandLine.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/StepCommands.h"
#include "upgrader/StepOutcome.h"
#include "upgrader/UpgradeSettings.h"

namespace upgrader {

enum class MessageIcon { None, Stop, Exclamation };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class WizardHost {
public:
    virtual ~WizardHost() = default;
    virtual MessageAnswer messageBox(const std::string& text, const std::string& title,
                                     MessageIcon icon, MessageButtons buttons) = 0;
    // Step 1 and 3: modal dialogs that call PortDialogContinue / ProductContinue.
    virtual void openPortDialog() = 0;
    virtual void openProductDialog() = 0;
    // Step 5: the modeless radio-type window (raised when it is open already); it calls
    // RadioChoiceClosed when it closes.
    virtual void openRadioChoice() = 0;
    // A started program has ended: call DeliverProgramExits on the window thread. Any thread.
    virtual void programEnded() = 0;
    // The program is to end now.
    virtual void endProgram() = 0;
};

struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

struct StepView {
    std::string caption;  // "bstepN"
    bool visible = true;  // hidden when the caption is empty
    bool frameEnabled = true;
    bool buttonEnabled = false;
    StepOutcome outcome;  // what the step's last program did
};

struct WizardView {
    std::string title;
    std::string details;
    std::array<StepView, 5> steps;
    std::string mainCaption = "Start";
    bool backEnabled = false;
};

// The state of the port dialog as it opens: the entries to select (-1: none).
struct PortDialogState {
    int commIndex = -1;
    int baudIndex = -1;
    // A stored port that names a device (ttyUSB0, a path, rfc2217://...): the dialog offers
    // it beside COM1 to COM4, chosen, so that Continue keeps it instead of writing COM1.
    std::string device;
};

struct ProductEntry {
    std::string caption;
    bool visible = false;
    bool enabled = false;
};

inline constexpr const char* kErrorTitle = "Error";
inline constexpr const char* kLoadError = "Error detected in Upgrader (frmMain.Load).";
inline constexpr const char* kPortDialogError = "Error detected in Upgrader (frmConfig.Continue).";

class UpgradeWizard {
public:
    UpgradeWizard(WizardHost& host, ProgramLauncher& launcher, std::filesystem::path releaseFolder,
                  std::filesystem::path settingsFile, Version version);
    ~UpgradeWizard();
    UpgradeWizard(const UpgradeWizard&) = delete;
    UpgradeWizard& operator=(const UpgradeWizard&) = delete;

    // The window's loading, up to showing it: settings, command line, the checks, the two
    // start-up commands, the descriptions. False when the program ends instead (the host's
    // endProgram has been called).
    bool Load(const std::vector<std::string>& argv);

    // The main button and Back.
    void NextStep();
    void Back();
    // The button of step 1 to 5.
    void RunStep(int step);

    PortDialogState PortDialogOpening() const;
    // Continue of the port dialog with the selected entries (-1: none selected): stores
    // them and reloads the descriptions. False when the settings could not be written (the
    // program ends); the dialog closes otherwise.
    bool PortDialogContinue(int commIndex, int baudIndex);
    // After the port dialog has closed: reads the settings again and starts the cradle tool.
    void StartCradleStep();

    std::array<ProductEntry, kProductCount> ProductChoices() const;
    // Continue of the product dialog with the selected entry (0 to 9).
    void ProductContinue(int index);

    void RadioChoiceClosed(bool cisco);

    // Notes the end of every program that has ended since the last call beside its step,
    // and starts the start-up pair's "-e" again while its first start still runs.
    void DeliverProgramExits();
    // The first start-up command has ended: sendra has stored its settings and no instance
    // of it is left to take the steps' files.
    bool StartupSettled() const;
    // How often the start-up pair's "-e" has been started.
    int StartupEndAttempts() const { return m_startupEndAttempts; }

    const WizardView& view() const { return m_view; }
    int step() const { return m_step; }
    int stepCount() const { return m_stepCount; }
    bool debugMode() const { return m_settings.debugMode; }
    bool safeMode() const { return m_safeMode; }
    RadioType radio() const { return m_radio; }
    const std::string& description(int step) const { return m_descriptions.at(step); }
    const ProgramSettings& settings() const { return m_settings; }
    const std::string& shortBase() const { return m_shortBase; }
    platform::IniFile& ini() { return m_ini; }

    // The procedures of the main window under their own names.
    void GetAllAppSettings();
    void ParseCommandLine(const std::string& commandLine);
    // False when the user answered No to the imode question.
    bool ProcessCommandLine();
    void GetDetails();
    void SelectBaudDescriptions(const std::string& baud);
    void UpdateSteps();

private:
    struct ExitBox;

    std::string baseDirectory() const;
    std::filesystem::path descriptionPath(int step, char variant) const;
    void loadDescription(int step, char variant);
    bool startStartupCommands();
    bool startStartupEnd();
    void startStepCommand(int step, StartedProgram program, const Command& command);
    void afterNavigation();
    void endWith(const char* error);

    WizardHost& m_host;
    ProgramLauncher& m_launcher;
    std::filesystem::path m_releaseFolder;
    platform::IniFile m_ini;
    Version m_version;

    ProgramSettings m_settings;
    ArgumentTable m_arguments;
    std::string m_shortBase;
    std::array<std::string, 9> m_descriptions;
    int m_step = 0;
    int m_stepCount = 1;
    bool m_safeMode = false;
    RadioType m_radio = RadioType::Proxim;
    WizardView m_view;
    std::array<unsigned, 5> m_serials{};
    // The program each step started while it runs ("" when none does): a step never runs
    // twice at once, or a second sendra would hand its files to the first and end with 0
    // before anything was sent.
    std::array<std::string, 5> m_running{};
    int m_startupEndAttempts = 0;
    std::shared_ptr<ExitBox> m_exits;
};

// The short form of the base directory, the way the start-up check finds it: nullopt when
// no directory of that name exists. Linux keeps no 8.3 aliases on disk, so where the short
// form names another place (or nothing), the path itself is the short form.
std::optional<std::string> ResolveShortBase(const std::string& base);

}  // namespace upgrader
