#pragma once
// The wizard's main window: five step frames, the description box and Back / Next. It shows
// what UpgradeWizard decides and is the wizard's host for message boxes and dialogs.

#include <QPointer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "upgrader/UpgradeWizard.h"
#include "upgrader/forms/RadioChoice.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmMain : public QWidget, public upgrader::WizardHost {
    Q_OBJECT
public:
    frmMain(upgrader::ProgramLauncher& launcher, std::filesystem::path releaseFolder,
            std::filesystem::path settingsFile, QWidget* parent = nullptr);
    ~frmMain() override;

    // The loading up to showing the window; false when the program ends instead.
    bool Form_Load(const std::vector<std::string>& argv);
    // After show(): size, state and position from the settings file, or centred on the
    // screen at the first start.
    void RestorePlacement();

    upgrader::UpgradeWizard& wizard() { return *m_wizard; }
    bool ended() const { return m_ended; }
    RadioChoice* radioChoice() const { return m_radioChoice; }

    QGroupBox* Frame(int step) const { return m_frames.at(step - 1); }
    QPushButton* Command(int step) const { return m_buttons.at(step - 1); }
    QLabel* Status(int step) const { return m_status.at(step - 1); }
    QPlainTextEdit* Details() const { return m_details; }
    QPushButton* Command7() const { return m_back; }
    QPushButton* Command8() const { return m_next; }

    // WizardHost
    upgrader::MessageAnswer messageBox(const std::string& text, const std::string& title,
                                       upgrader::MessageIcon icon,
                                       upgrader::MessageButtons buttons) override;
    void openPortDialog() override;
    void openProductDialog() override;
    void openRadioChoice() override;
    void programEnded() override;
    void endProgram() override;

signals:
    // The program is to end; main() quits the event loop on it.
    void endRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void Command7_Click();
    void Command8_Click();

private:
    void buildForm();
    void showView();
    void savePlacement();
    void placeFrame(const QRect& frame);

    std::unique_ptr<upgrader::UpgradeWizard> m_wizard;
    std::array<QGroupBox*, 5> m_frames{};
    std::array<QPushButton*, 5> m_buttons{};
    std::array<QLabel*, 5> m_status{};
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPointer<RadioChoice> m_radioChoice;
    bool m_loaded = false;
    bool m_ended = false;
};
