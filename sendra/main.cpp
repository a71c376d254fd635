// sendra: transfers files between the PC and a Veltrix terminal in its Dockwell cradle.

#include <cstdio>
#include <string>
#include <vector>

#include "sendra/MainWindowHook.h"
#include "sendra/CommandLineHelp.h"
#include "sendra/SendraApp.h"

int main(int argc, char** argv) {
    // Answered on the terminal before start-up: no window, no log, no other instance asked.
    if (const auto text = sendra::InformationRequest({argv + (argc > 0 ? 1 : 0), argv + argc})) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    sendra::CSendraApp app(std::vector<std::string>(argv, argv + argc));
    const auto window = sendra::InstallMainWindow(app, argc, argv);
    return app.Run();
}
