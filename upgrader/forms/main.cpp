// upgrader: leads a technician through upgrading a Veltrix terminal in its Dockwell cradle,
// step by step, by starting sendra and docktune with the right arguments.

#include <QApplication>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/ProgramPath.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/UpgradeSettings.h"
#include "upgrader/forms/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> arguments;
    for (const QString& a : QApplication::arguments()) arguments.push_back(a.toStdString());

    const std::filesystem::path program = platform::programPath();
    upgrader::SpawnLauncher launcher;
    frmMain window(launcher, program.parent_path(), upgrader::SettingsFileFor(program));
    QObject::connect(&window, &frmMain::endRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!window.Form_Load(arguments)) return 0;
    window.show();
    window.RestorePlacement();
    return app.exec();
}
