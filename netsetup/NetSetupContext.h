#pragma once
// What both windows share for the life of the program: where the files are, the settings
// file, the program-wide settings variables, the command line and debug mode, and the two
// ways out to the system (starting a program, showing a message), which tests replace.

#include <functional>
#include <string>
#include <vector>

#include "netsetup/NetSetupPaths.h"
#include "netsetup/NetSetupValues.h"
#include "netsetup/SettingsFile.h"
#include "platform/Spawn.h"

namespace netsetup {

enum class MessageKind { Information, Problem };

struct NetSetupContext {
    NetSetupContext(NetSetupPaths paths_, std::vector<std::string> arguments_)
        : paths(std::move(paths_)),
          settings(paths.settingsFile(), DefaultProgramSettings()),
          arguments(std::move(arguments_)) {}

    NetSetupPaths paths;
    SettingsFile settings;
    NetSetupValues values;
    std::vector<std::string> arguments;  // the command line without the program name
    bool debugMode = false;

    // Starts a program without waiting for it.
    std::function<platform::SpawnResult(const std::vector<std::string>&)> startProgram =
        [](const std::vector<std::string>& argv) { return platform::spawnProgram(argv); };
    // Shows a message box with an OK button and the program's title.
    std::function<void(const std::string& text, MessageKind kind)> showMessage;
};

// The program's title: message boxes carry it.
inline constexpr const char* kProgramTitle = "netsetup";
// Both windows' caption.
inline constexpr const char* kWindowCaption = "Veltrix RF TCP/IP Configurator";

}  // namespace netsetup
