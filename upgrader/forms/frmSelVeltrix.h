#pragma once
// Step 3's dialog: the terminal product, which decides the ROM image. Products 7 to 10 are
// never offered; 1 to 6 only when their image file is in the ROM folder.

#include <QDialog>
#include <array>

class QPushButton;
class QRadioButton;

namespace upgrader {
class UpgradeWizard;
}

class frmSelVeltrix : public QDialog {
    Q_OBJECT
public:
    frmSelVeltrix(upgrader::UpgradeWizard& wizard, QWidget* main);

    QRadioButton* Veltrix(int index) const { return m_products.at(index); }
    QPushButton* Command1() const { return m_continue; }

protected:
    // Centred over the main window once its final size is known.
    void showEvent(QShowEvent* event) override;

private slots:
    void Command1_Click();

private:
    upgrader::UpgradeWizard& m_wizard;
    std::array<QRadioButton*, 10> m_products{};
    QPushButton* m_continue = nullptr;
};
