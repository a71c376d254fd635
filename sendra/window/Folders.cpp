/*
 * Builds the Folders page: an editable transfer-directory combo with a browse button, a checkbox
 * that uses the current working directory instead, and an editable AutoExec combo filled from a
 * history list. DoDataExchange moves values between these widgets and the sheet's shared m_values.
 * The handlers save first, change m_values, then load back so widgets and values agree.
 * OnKillActive saves, adds the AutoExec program to its history, and stores a used transfer
 * directory with a trailing separator in both m_values and the path history.
 */
#include "sendra/window/Folders.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "sendra/log/CLogSystem.h"
#include "sendra/ui/FolderDialog.h"
#include "sendra/window/ConfigPS.h"

namespace sendra {

CFolders::CFolders(CConfigPS& sheet) : CConfigPP(sheet, IDD, QStringLiteral("Folders")) {
    auto* grid = new QGridLayout(this);
    m_pUseCwd = Named(new QCheckBox(QStringLiteral("Use current working directory for xfer"), this),
                      IDC_USE_CWD);
    m_pXferDir = Named(new CHookedCombo<QComboBox>(this), IDC_XFER_DIR);
    m_pXferDir->setEditable(true);
    // With NoInsert, a typed name is not added to the list; the lists come from the sheet's
    // history lists.
    m_pXferDir->setInsertPolicy(QComboBox::NoInsert);
    m_pXferDir->setMinimumContentsLength(30);
    auto* browseXfer = Named(new QPushButton(QStringLiteral("..."), this), IDC_BROWSE_XFER);
    auto* autoExec = new CHookedCombo<QComboBox>(this);
    m_pAutoExec = Named(autoExec, IDC_AUTOEXEC);
    m_pAutoExec->setEditable(true);
    m_pAutoExec->setInsertPolicy(QComboBox::NoInsert);
    auto* browseAutoExec = Named(new QPushButton(QStringLiteral("..."), this), IDC_BROWSE_AUTOEXEC);
    for (QPushButton* b : {browseXfer, browseAutoExec}) b->setFixedWidth(32);
    grid->addWidget(new QLabel(QStringLiteral("Xfer directory:"), this), 0, 0, 1, 2);
    grid->addWidget(m_pXferDir, 1, 0);
    grid->addWidget(browseXfer, 1, 1);
    grid->addWidget(m_pUseCwd, 2, 0, 1, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("Auto Exec program (runs after each received file):"), this), 3,
        0, 1, 2);
    grid->addWidget(m_pAutoExec, 4, 0);
    grid->addWidget(browseAutoExec, 4, 1);
    grid->setRowStretch(5, 1);
    SetOwnToolTip(IDC_USE_CWD, QStringLiteral("Receive into the directory sendra was started in"));

    // Saving before enableXferDir puts the new checkbox state into m_values at once, not only when
    // the page is left.
    connect(m_pUseCwd, &QCheckBox::clicked, this, [this] {
        DoDataExchange(true);
        enableXferDir();
    });
    m_pXferDir->onDropDown = [this] {
        LogLine(2, "CFolders::OnDropdownXferDir");
        RefillFromPathNames(m_pXferDir);
    };
    connect(browseXfer, &QPushButton::clicked, this, [this] {
        LogLine(2, "CFolders::OnBrowseXferDir");
        DoDataExchange(true);
        // The folder chooser starts at the directory just saved from the combo; on a cancel
        // nothing changes, and on a choice the widgets are reloaded from m_values.
        if (auto folder = SelectFolder(m_sheet.m_values.transferDirectory, "", this)) {
            m_sheet.m_values.transferDirectory = *folder;
            DoDataExchange(false);
        }
    });
    connect(browseAutoExec, &QPushButton::clicked, this, [this] { OnBrowseAutoExec(); });
}

void CFolders::OnInitDialog() {
    CConfigPP::OnInitDialog();
    CHistoryList& names = m_sheet.Lists().autoExecNames;
    // The current program joins the history before the list is refilled, so it is among the
    // entries; empty entries are skipped.
    if (!m_sheet.m_values.autoExecProgram.empty()) names.Add(m_sheet.m_values.autoExecProgram);
    m_pAutoExec->clear();
    for (const std::string& entry : names.Entries()) {
        if (!entry.empty()) m_pAutoExec->addItem(QString::fromStdString(entry));
    }
}

void CFolders::enableXferDir() {
    const bool own = !m_pUseCwd->isChecked();
    m_pXferDir->setEnabled(own);
    // The browse button is found through the object name built from its id, and it is greyed
    // together with the combo while the current directory is used.
    findChild<QPushButton*>(QString::number(IDC_BROWSE_XFER))->setEnabled(own);
}

bool CFolders::DoDataExchange(bool save) {
    ConfigValues& v = m_sheet.m_values;
    if (save) {
        v.useCurrentDirectory = m_pUseCwd->isChecked();
        v.transferDirectory = m_pXferDir->currentText().trimmed().toStdString();
        v.autoExecProgram = m_pAutoExec->currentText().trimmed().toStdString();
        return true;
    }
    m_pUseCwd->setChecked(v.useCurrentDirectory);
    m_pXferDir->setEditText(QString::fromStdString(v.transferDirectory));
    m_pAutoExec->setEditText(QString::fromStdString(v.autoExecProgram));
    enableXferDir();
    return true;
}

bool CFolders::OnKillActive() {
    if (!DoDataExchange(true)) return false;
    ConfigValues& v = m_sheet.m_values;
    if (!v.autoExecProgram.empty()) m_sheet.Lists().autoExecNames.Add(v.autoExecProgram);
    // The directory goes into the path history only when it is used and not empty, and it gets its
    // trailing separator first in m_values too.
    if (!v.useCurrentDirectory && !v.transferDirectory.empty()) {
        v.transferDirectory = WithTrailingSeparator(v.transferDirectory);
        m_sheet.Lists().pathNames.AddPath(v.transferDirectory);
    }
    return true;
}

}  // namespace sendra
