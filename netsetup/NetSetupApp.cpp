/*
 * Runs the two configurator windows one at a time. show takes ownership of a window and wires its
 * switch, exit and closed callbacks back to this object. SwitchForms and Exit both need the
 * window's Unload to succeed before the window is hidden and handed to Qt for deferred deletion.
 */
#include "netsetup/NetSetupApp.h"

#include <QMessageBox>

#include "netsetup/Form1.h"
#include "netsetup/Form2.h"

namespace netsetup {

NetSetupApp::NetSetupApp(NetSetupContext& context) : m_context(context) {}

NetSetupApp::~NetSetupApp() = default;

void NetSetupApp::Start() {
    show(std::make_unique<Form2>(m_context));
}

void NetSetupApp::show(std::unique_ptr<ConfiguratorForm> form) {
    m_form = std::move(form);
    m_form->onSwitch = [this] { SwitchForms(); };
    m_form->onExit = [this] { Exit(); };
    m_form->onClosed = [this] { emit finished(); };
    m_form->show();
}

void NetSetupApp::SwitchForms() {
    if (!m_form || !m_form->Unload()) return;
    // This is read before the move, while m_form still holds the window. A window named Form2
    // leads to Form1, and any other name leads back to Form2.
    const bool toProxim = m_form->objectName() == "Form2";
    std::unique_ptr<ConfiguratorForm> old = std::move(m_form);
    old->hide();
    if (toProxim)
        show(std::make_unique<Form1>(m_context));
    else
        show(std::make_unique<Form2>(m_context));
    // The old window may be inside its own click handler: it goes once that has returned.
    old.release()->deleteLater();
}

void NetSetupApp::Exit() {
    // A refused Unload leaves the window open and the program running, and finished is not
    // emitted.
    if (m_form && !m_form->Unload()) return;
    if (m_form) {
        m_form->hide();
        m_form.release()->deleteLater();
    }
    emit finished();
}

void ShowMessageBox(const std::string& text, MessageKind kind) {
    QMessageBox box(kind == MessageKind::Problem ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromLatin1(kProgramTitle), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace netsetup
