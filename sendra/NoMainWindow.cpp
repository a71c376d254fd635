// The program built without windows: start-up ends after its first log lines.
#include "sendra/MainWindowHook.h"

namespace sendra {

std::unique_ptr<MainWindowHost> InstallMainWindow(CSendraApp&, int&, char**) {
    return nullptr;
}

}  // namespace sendra
