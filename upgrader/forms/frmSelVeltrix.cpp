/*
 * Builds the product dialog from the wizard's ProductChoices, one radio button per slot with its
 * index as both the button id and the "Index" property, enabled and shown as each choice says.
 * Continue passes the checked index to the wizard's ProductContinue and then closes the dialog
 * with accept.
 */
#include "upgrader/forms/frmSelVeltrix.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "upgrader/UpgradeWizard.h"
#include "upgrader/forms/Twips.h"

frmSelVeltrix::frmSelVeltrix(upgrader::UpgradeWizard& wizard, QWidget* main)
    : QDialog(main), m_wizard(wizard) {
    setObjectName("frmSelVeltrix");
    setWindowTitle(QString::fromUtf8("Select Product"));
    auto* frame = new QGroupBox(QString::fromUtf8("Select Product"), this);
    frame->setObjectName("Frame2");
    auto* frameLayout = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    // The loop reads choices[0] to choices[9], so ProductChoices must supply at least ten entries.
    const auto choices = m_wizard.ProductChoices();
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        auto* entry = new QRadioButton(QString::fromStdString(choices[i].caption), frame);
        entry->setObjectName("Veltrix");
        entry->setProperty("Index", static_cast<int>(i));
        entry->setEnabled(choices[i].enabled);
        entry->setVisible(choices[i].visible);
        // The button group is exclusive, so once product 1 is checked exactly one button stays
        // checked.
        group->addButton(entry, static_cast<int>(i));
        frameLayout->addWidget(entry);
        m_products[i] = entry;
    }
    // Product 1 stays the choice until another is picked, even while it cannot be picked.
    m_products[0]->setChecked(true);

    m_continue = new QPushButton(QString::fromUtf8("Continue"), this);
    m_continue->setObjectName("Command1");
    m_continue->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(m_continue, 0, Qt::AlignHCenter);
    connect(m_continue, &QPushButton::clicked, this, &frmSelVeltrix::Command1_Click);
    adjustSize();
}

void frmSelVeltrix::Command1_Click() {
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        // The first checked button wins; for example, with product 3 picked, index 2 is reported.
        if (m_products[i]->isChecked()) {
            m_wizard.ProductContinue(static_cast<int>(i));
            break;
        }
    }
    // Accepts even if no button was checked, without calling ProductContinue.
    accept();
}

void frmSelVeltrix::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    upgrader::forms::CentreOver(this, parentWidget());
}
