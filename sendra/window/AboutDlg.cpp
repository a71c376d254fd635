/*
 * Builds the About box: icon on the left, then the bold product name, a purpose line and a grid of
 * version, company and legal notice. Each value label carries its control id as its object name
 * and can be selected with the mouse. The dialog is fixed to the size of its layout.
 */
#include "sendra/window/AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "sendra/VersionInfo.h"
#include "sendra/window/SendraIcon.h"

namespace sendra {
namespace {

// The text is converted with an explicit length, so the string_view needs no terminating null.
QLabel* valueLabel(QWidget* parent, int id, std::string_view text) {
    auto* label = new QLabel(QString::fromUtf8(text.data(), static_cast<int>(text.size())), parent);
    label->setObjectName(QString::number(id));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(IDD_ABOUTBOX));
    // kProductName.data() is read up to a terminating null, unlike valueLabel's length-based
    // conversion.
    setWindowTitle(QStringLiteral("About ") + QString::fromUtf8(kProductName.data()));

    auto* icon = new QLabel(this);
    icon->setPixmap(SendraIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = valueLabel(this, IDC_PRODUCT_NAME, kProductName);
    QFont big = name->font();
    big.setBold(true);
    // Enlarged by a factor of 1.3 relative to the label's own font, not set to a fixed size.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    auto* purpose = new QLabel(
        QStringLiteral("File transfer to Veltrix terminals in a Dockwell cradle\n"
                       "with X-Modem, Y-Modem and Y-Modem-G."),
        this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Version:"), this), 0, 0);
    grid->addWidget(valueLabel(this, IDC_PRODUCT_VERSION, kProductVersion), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Company:"), this), 1, 0);
    grid->addWidget(valueLabel(this, IDC_COMPANY_NAME, kCompanyName), 1, 1);
    // The legal notice spans both columns of row 2.
    grid->addWidget(valueLabel(this, IDC_LEGAL_COPYRIGHT, kLegalCopyright), 2, 0, 1, 2);
    // Only the value column stretches, so the captions keep their natural width.
    grid->setColumnStretch(1, 1);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(purpose);
    text->addSpacing(6);
    text->addLayout(grid);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The OK button gets the object name "1", matching the numeric object-name scheme of the other
    // controls.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The dialog is held at its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace sendra
