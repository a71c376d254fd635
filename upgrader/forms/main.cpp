// upgrader: leads a technician through upgrading a Veltrix terminal in its Dockwell cradle,
// step by step, by starting sendra and docktune with the right arguments.

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ProgramPath.h"
#include "upgrader/CommandLineHelp.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/UpgradeSettings.h"
#include "upgrader/forms/frmMain.h"

int main(int argc, char** argv) {
    const std::filesystem::path program = platform::programPath();
    const std::filesystem::path releaseFolder = upgrader::ReleaseFolderFor(program.parent_path());
    if (const auto text = upgrader::InformationRequest(
            std::vector<std::string>(argv + 1, argv + argc), releaseFolder)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    std::vector<std::string> arguments;
    for (const QString& a : QApplication::arguments()) arguments.push_back(a.toStdString());

    // The wizard saves its window placement there, so a user's folder must exist.
    std::error_code ignored;
    std::filesystem::create_directories(releaseFolder, ignored);
    upgrader::SpawnLauncher launcher;
    frmMain window(launcher, releaseFolder,
                   releaseFolder / upgrader::SettingsFileFor(program).filename());
    QObject::connect(&window, &frmMain::endRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!window.Form_Load(arguments)) return 0;
    window.show();
    window.RestorePlacement();
    return app.exec();
}
