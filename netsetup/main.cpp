// netsetup: fills the radio network configuration of a Veltrix RF terminal into its
// configuration files and starts sendra to send them to the terminal.

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "netsetup/CommandLineHelp.h"
#include "netsetup/NetSetupApp.h"
#include "platform/ProgramPath.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::filesystem::path directory = platform::programDirectory();
    if (directory.empty()) directory = std::filesystem::current_path();
    if (const auto text =
            netsetup::InformationRequest(arguments, netsetup::NetSetupPaths::Locate(directory))) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    application.setApplicationName(netsetup::kProgramTitle);
    // Switching windows closes one before the other opens; the program decides when it ends.
    application.setQuitOnLastWindowClosed(false);

    netsetup::NetSetupContext context(netsetup::NetSetupPaths::ForProgramDirectory(directory),
                                      arguments);
    context.showMessage = netsetup::ShowMessageBox;

    netsetup::NetSetupApp app(context);
    QObject::connect(&app, &netsetup::NetSetupApp::finished, &application, &QApplication::quit);
    app.Start();
    return application.exec();
}
