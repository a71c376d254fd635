#pragma once
// The program: one of the two windows at a time, the Cisco window first. Switching unloads
// the current window (which saves its values) before the other one opens and reads them;
// Exit or closing the last window ends the program.

#include <QObject>
#include <memory>

#include "netsetup/NetSetupContext.h"

namespace netsetup {

class ConfiguratorForm;

class NetSetupApp : public QObject {
    Q_OBJECT

public:
    explicit NetSetupApp(NetSetupContext& context);
    ~NetSetupApp() override;

    // Opens and shows the Cisco window.
    void Start();
    ConfiguratorForm* currentForm() const { return m_form.get(); }

    // Unloads the current window and opens the other one; nothing happens when the current
    // window refuses to unload.
    void SwitchForms();
    // Unloads the window and ends the program.
    void Exit();

signals:
    void finished();

private:
    void show(std::unique_ptr<ConfiguratorForm> form);

    NetSetupContext& m_context;
    std::unique_ptr<ConfiguratorForm> m_form;
};

// Message boxes with an OK button and the program's title.
void ShowMessageBox(const std::string& text, MessageKind kind);

}  // namespace netsetup
