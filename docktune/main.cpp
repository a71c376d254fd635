// docktune: finds a Legacy Dockwell, shows its firmware version and sets its baud rate.

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "docktune/core/CommandLine.h"
#include "docktune/core/FormLayout.h"
#include "docktune/forms/frmMain.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const docktune::ProgramOptions options = docktune::ParseProgramArguments(args);
    if (options.help) {
        std::fputs(docktune::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("docktune %s\n", docktune::ProgramBuildLabel().c_str());
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "docktune: %s\nTry 'docktune --help'.\n", options.error.c_str());
        return 2;
    }
    for (const std::string& token : options.unknown)
        std::fprintf(stderr, "docktune: ignoring unknown argument '%s'\n", token.c_str());

    QApplication app(argc, argv);
    // The program ends through its own rules (Exit, a confirmed silent run), not when the
    // please-wait window goes away before the main window is shown.
    app.setQuitOnLastWindowClosed(false);

    docktune::StartOptions start;
    start.device = options.device;
    // The log list also goes to standard output for whoever started the program.
    start.echoLog = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    docktune::frmMain form(start);
    QObject::connect(&form, &docktune::frmMain::programEnded, &app,
                     [&app](int code) { app.exit(code); });
    form.Form_Load(docktune::ParseCommandLine(options.commandLine).tokens);
    return app.exec();
}
