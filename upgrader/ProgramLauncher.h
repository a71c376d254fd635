#pragma once
// Starts the programs of the steps without waiting for them. How each one ends is reported
// later, from another thread, so that the wizard never blocks on a transfer.

#include <string>
#include <vector>

#include "platform/Spawn.h"

namespace upgrader {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts argv (no shell). onExit is called once on some other thread when the program
    // has ended, and never when it could not be started.
    virtual platform::SpawnResult start(const std::vector<std::string>& argv,
                                        platform::ExitHandler onExit) = 0;
};

// The real one: the program runs on after the wizard has ended.
class SpawnLauncher : public ProgramLauncher {
public:
    platform::SpawnResult start(const std::vector<std::string>& argv,
                                platform::ExitHandler onExit) override {
        return platform::spawnProgram(argv, std::move(onExit));
    }
};

}  // namespace upgrader
