#pragma once
// A wizard host that records what the wizard asks of the windows and answers message boxes
// as told; program ends are waited for with waitForExits.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "upgrader/UpgradeWizard.h"

namespace upgradertest {

struct Box {
    std::string text;
    std::string title;
    upgrader::MessageIcon icon;
    upgrader::MessageButtons buttons;
};

class FakeHost : public upgrader::WizardHost {
public:
    upgrader::MessageAnswer messageBox(const std::string& text, const std::string& title,
                                       upgrader::MessageIcon icon,
                                       upgrader::MessageButtons buttons) override {
        boxes.push_back({text, title, icon, buttons});
        return buttons == upgrader::MessageButtons::YesNo ? answer : upgrader::MessageAnswer::Ok;
    }
    void openPortDialog() override {
        ++portDialogs;
        if (onPortDialog) onPortDialog();
    }
    void openProductDialog() override {
        ++productDialogs;
        if (onProductDialog) onProductDialog();
    }
    void openRadioChoice() override { ++radioChoices; }
    void programEnded() override {
        std::lock_guard lock(m_mutex);
        ++m_exits;
        m_changed.notify_all();
    }
    void endProgram() override { ++ends; }

    // Waits until `count` programs have reported their end since the start.
    bool waitForExits(int count, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_exits >= count; });
    }

    upgrader::MessageAnswer answer = upgrader::MessageAnswer::Yes;
    std::vector<Box> boxes;
    int portDialogs = 0;
    int productDialogs = 0;
    int radioChoices = 0;
    int ends = 0;
    std::function<void()> onPortDialog;
    std::function<void()> onProductDialog;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_exits = 0;
};

}  // namespace upgradertest
