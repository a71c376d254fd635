// sendra: transfers files between the PC and a Veltrix terminal in its Dockwell cradle.

#include <string>
#include <vector>

#include "sendra/MainWindowHook.h"
#include "sendra/MessageBox.h"
#include "sendra/SendraApp.h"
#include "sendra/engine/ResultText.h"

int main(int argc, char** argv) {
    // Job results are shown through the same message boxes as everything else.
    sendra::SetResultMessageBox(
        [](const std::string& text, unsigned style) { return sendra::ShowMessageBox(text, style); });
    sendra::CSendraApp app(std::vector<std::string>(argv, argv + argc));
    const auto window = sendra::InstallMainWindow(app, argc, argv);
    return app.Run();
}
