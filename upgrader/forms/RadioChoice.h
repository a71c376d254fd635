#pragma once
// Step 5's window: which radio card the terminal has, which decides the stack file. It stays
// open beside the wizard (modeless) until Save or its close box; closing records the choice.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace upgrader {
class UpgradeWizard;
}

class RadioChoice : public QDialog {
    Q_OBJECT
public:
    RadioChoice(upgrader::UpgradeWizard& wizard, QWidget* main);

    QLabel* lblCaption() const { return m_caption; }
    QRadioButton* optProxim() const { return m_proxim; }
    QRadioButton* optCisco() const { return m_cisco; }
    QPushButton* cmdSave() const { return m_save; }

    // Clears both options; showing centres the window over the main window.
    void Form_Load();

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // Every way of closing (Save, the close box, Escape) ends here and records the choice.
    void done(int result) override;

private slots:
    void cmdSave_Click();

private:
    upgrader::UpgradeWizard& m_wizard;
    QWidget* m_main;
    QLabel* m_caption = nullptr;
    QRadioButton* m_proxim = nullptr;
    QRadioButton* m_cisco = nullptr;
    QPushButton* m_save = nullptr;
};
