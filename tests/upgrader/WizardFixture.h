#pragma once
// A wizard on a copy of the sample release with the recording programs and a fake host.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "FakeHost.h"
#include "ReleaseFolder.h"
#include "upgrader/ProgramLauncher.h"
#include "upgrader/UpgradeWizard.h"

namespace upgradertest {

// Real starts, and the order in which the wizard asked for them (the programs themselves may
// record their runs in another order, since nobody waits for them).
class OrderedLauncher : public upgrader::SpawnLauncher {
public:
    platform::SpawnResult start(const std::vector<std::string>& argv,
                                platform::ExitHandler onExit) override {
        started.push_back(argv);
        return SpawnLauncher::start(argv, std::move(onExit));
    }
    std::vector<Args> started;
};

class WizardTest : public ::testing::Test {
protected:
    upgrader::UpgradeWizard& make() {
        wizard = std::make_unique<upgrader::UpgradeWizard>(
            host, launcher, release.root(), release.ini(), upgrader::Version{1, 0, 61});
        return *wizard;
    }
    // Loads and waits for the two start-up commands to have run.
    upgrader::UpgradeWizard& loaded(Args argv = {"upgrader"}) {
        auto& w = make();
        EXPECT_TRUE(w.Load(argv));
        EXPECT_TRUE(release.waitForRuns(2));
        return w;
    }
    std::string utils(const std::string& name) const {
        return (release.base() / "utils" / name).string();
    }
    std::string path(const std::string& relative) const {
        return (release.base() / relative).string();
    }
    // Runs a step and waits for its program's record.
    Args runStep(int step) {
        // A step never runs twice at once: its last program must have ended, and that end
        // have been noted, before it starts again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wizard->view().steps.at(step - 1).outcome.text.ends_with(" started") &&
               std::chrono::steady_clock::now() < deadline) {
            wizard->DeliverProgramExits();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::size_t before = release.runs().size();
        wizard->RunStep(step);
        EXPECT_TRUE(release.waitForRuns(before + 1)) << "step " << step;
        auto all = release.runs();
        return all.size() > before ? all[before] : Args{};
    }

    ReleaseFolder release;
    FakeHost host;
    OrderedLauncher launcher;
    std::unique_ptr<upgrader::UpgradeWizard> wizard;
};

}  // namespace upgradertest
