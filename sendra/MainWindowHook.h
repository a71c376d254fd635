#pragma once
// Where the program's window plugs into start-up. A build with windows installs the main
// window, the message boxes and the display (falling back to an offscreen display when
// there is none); a build without them leaves start-up as it is.

#include <memory>

namespace sendra {

class CSendraApp;

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
};

// Call before app.Run(); the host must live until Run() has returned.
std::unique_ptr<MainWindowHost> InstallMainWindow(CSendraApp& app, int& argc, char** argv);

}  // namespace sendra
