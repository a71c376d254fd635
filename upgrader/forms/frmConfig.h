#pragma once
// Step 1's dialog: serial port COM1 to COM4 and cradle speed. Continue stores both, reloads
// the step descriptions for the speed and closes; the wizard then starts the cradle tool.

#include <QDialog>
#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace upgrader {
class UpgradeWizard;
}

class frmConfig : public QDialog {
    Q_OBJECT
public:
    // Opens centred over `main` with the stored port and speed selected.
    frmConfig(upgrader::UpgradeWizard& wizard, QWidget* main);

    QRadioButton* Comm(int index) const { return m_comm.at(index); }
    QRadioButton* Baud(int index) const { return m_baud.at(index); }
    // The stored device's choice; null when the stored port is COM1 to COM4.
    QRadioButton* Device() const { return m_device; }
    QPushButton* Command1() const { return m_continue; }

protected:
    // Centred over the main window once its final size is known.
    void showEvent(QShowEvent* event) override;

private slots:
    void Command1_Click();

private:
    upgrader::UpgradeWizard& m_wizard;
    std::array<QRadioButton*, 4> m_comm{};
    std::array<QRadioButton*, 3> m_baud{};
    QRadioButton* m_device = nullptr;
    QPushButton* m_continue = nullptr;
};
