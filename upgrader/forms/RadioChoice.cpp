/*
 * Builds the modeless radio-card window and reports the chosen card to the wizard when the window
 * closes. The constructor lays out the caption, the two options and Save, then clears both
 * options. Save refuses to close while neither option is checked. Every close reaches done, which
 * passes whether the second option is checked to RadioChoiceClosed.
 */
#include "upgrader/forms/RadioChoice.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "upgrader/UpgradeWizard.h"
#include "upgrader/forms/Twips.h"

RadioChoice::RadioChoice(upgrader::UpgradeWizard& wizard, QWidget* main)
    : QDialog(main), m_wizard(wizard), m_main(main) {
    setObjectName("RadioChoice");
    setWindowTitle(QString::fromUtf8("Form1"));
    setModal(false);
    // Each close destroys the window, so the next open builds a new one with both options cleared.
    setAttribute(Qt::WA_DeleteOnClose);
    m_caption = new QLabel(
        QString::fromUtf8("Select the Radiio type you have in your Veltrix 5100 RF."), this);
    m_caption->setObjectName("lblCaption");
    m_caption->setWordWrap(true);
    m_proxim = new QRadioButton(QString::fromUtf8("Proxim Radio WLIF"), this);
    m_proxim->setObjectName("optProxim");
    m_cisco = new QRadioButton(QString::fromUtf8("Cisco Radio 802.11b"), this);
    m_cisco->setObjectName("optCisco");
    m_save = new QPushButton(QString::fromUtf8("Save"), this);
    m_save->setObjectName("cmdSave");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_proxim);
    layout->addWidget(m_cisco);
    layout->addWidget(m_save, 0, Qt::AlignHCenter);
    connect(m_save, &QPushButton::clicked, this, &RadioChoice::cmdSave_Click);
    adjustSize();
    Form_Load();
}

void RadioChoice::Form_Load() {
    for (QRadioButton* option : {m_proxim, m_cisco}) {
        // An exclusive pair keeps one checked; the window opens with neither.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

void RadioChoice::cmdSave_Click() {
    // A close by the close box or Escape skips this check, so done then reports false when nothing
    // is chosen.
    if (!m_proxim->isChecked() && !m_cisco->isChecked()) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8("Select Radio Type Please"),
                        QString::fromUtf8("You need to select a radio type"), QMessageBox::Ok,
                        this);
        box.exec();
        return;
    }
    // QDialog's close event goes through reject to done, so the choice is recorded there, once.
    close();
}

void RadioChoice::done(int result) {
    // Called before the base class hides the dialog, while both options are still readable.
    m_wizard.RadioChoiceClosed(m_cisco->isChecked());
    QDialog::done(result);
}

void RadioChoice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed after the base showEvent, once the dialog has its size and frame.
    upgrader::forms::CentreOver(this, m_main);
}
