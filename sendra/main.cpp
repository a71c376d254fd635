// sendra: transfers files between the PC and a Veltrix terminal in its Dockwell cradle.

#include <string>
#include <vector>

#include "sendra/MainWindowHook.h"
#include "sendra/SendraApp.h"

int main(int argc, char** argv) {
    sendra::CSendraApp app(std::vector<std::string>(argv, argv + argc));
    const auto window = sendra::InstallMainWindow(app, argc, argv);
    return app.Run();
}
