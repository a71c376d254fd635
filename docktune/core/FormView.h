#pragma once
// What the cradle dialogue does to the program's windows. The Qt forms implement it by
// queuing each call into their event loop (the dialogue runs on a worker thread); tests
// record the calls.

#include <string>

namespace docktune {

class IFormView {
public:
    virtual ~IFormView() = default;
    virtual void LogClear() = 0;
    virtual void LogAdd(const std::string& line) = 0;
    // Option1(index) selected, index 0 to 3.
    virtual void SelectPortOption(int index) = 0;
    // A device given by name takes the place of the port buttons: none is selected and the
    // device is shown.
    virtual void ShowPortDevice(const std::string& device) = 0;
    // Combo1's list index, 0 to 7.
    virtual void SelectRateIndex(int index) = 0;
    virtual void ShowPleaseWait() = 0;
    virtual void ShowMain() = 0;
    virtual void UnloadPleaseWait() = 0;
    // Lets the windows catch up while the dialogue waits; nothing to do where they run on
    // a thread of their own.
    virtual void DoEvents() {}
};

}  // namespace docktune
