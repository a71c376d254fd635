// sendra: transfers files between the PC and a Veltrix terminal in its Dockwell cradle.

#include <string>
#include <vector>

#include "sendra/SendraApp.h"

int main(int argc, char** argv) {
    sendra::CSendraApp app(std::vector<std::string>(argv, argv + argc));
    // The main window plugs in here: app.SetMainWindowRunner(<creates and runs it>).
    return app.Run();
}
