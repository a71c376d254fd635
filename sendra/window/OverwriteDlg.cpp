/*
 * Builds the modal overwrite question: a warning icon, the file name in a bold flashing label, the
 * question and three buttons. Backup and Overwrite both accept the dialog and differ only in the
 * m_bBackup value that BackupChosen reports; Abort rejects. The dialog and its controls carry
 * their numeric ids as object names.
 */
#include "sendra/window/OverwriteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "sendra/xfer/StringTable.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/TableText.h"

namespace sendra {
COverwriteDlg::COverwriteDlg(const std::string& fileName, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(IDD_OVERWRITE));
    setWindowTitle(QStringLiteral("Overwrite Warning"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new CFlashingLabel(this);
    name->setObjectName(QString::number(IDC_FILENAME));
    name->SetText(QString::fromStdString(fileName));
    name->setToolTip(TableText(IDC_FILENAME));
    QFont bold = name->font();
    bold.setBold(true);
    name->SetFont(bold);

    auto* question =
        new QLabel(QStringLiteral("Sendra is going to overwrite this file.\nDo you really want this?"),
                   this);

    auto* backup = new QPushButton(QStringLiteral("Create a backup copy"), this);
    backup->setObjectName(QString::number(IDC_BACKUP));
    // As the default button, Backup is what Enter chooses.
    backup->setDefault(true);
    backup->setToolTip(QStringLiteral("Keep the existing file as a backup copy, then receive"));
    auto* overwrite = new QPushButton(QStringLiteral("Overwrite"), this);
    overwrite->setObjectName(QString::number(IDC_OVERWRITE));
    // The string table's texts under these two ids belong to other messages; the buttons
    // say what they do instead.
    overwrite->setToolTip(QStringLiteral("Replace the existing file without a backup"));
    auto* abort = new QPushButton(QStringLiteral("Abort"), this);
    abort->setObjectName(QString::number(IDC_ABORT));
    abort->setToolTip(QStringLiteral("Abort the transfer"));

    connect(backup, &QPushButton::clicked, this, [this] {
        // Both accepting buttons set m_bBackup explicitly, so the reported choice always matches
        // the button pressed, whatever it held before.
        m_bBackup = true;
        accept();
    });
    connect(overwrite, &QPushButton::clicked, this, [this] {
        m_bBackup = false;
        accept();
    });
    // Abort rejects without touching m_bBackup, so BackupChosen means something only after an
    // accept.
    connect(abort, &QPushButton::clicked, this, &QDialog::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(question);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(backup);
    buttons->addWidget(overwrite);
    buttons->addWidget(abort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized; the
    // 300-pixel minimum on the name label sets the least width of the text column.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    name->setMinimumWidth(300);
}

}  // namespace sendra
