/*
 * Builds the Logging page: an editable log-directory combo with a browse button, a level spin box
 * limited to 0 to 6, and an enable checkbox. DoDataExchange copies these to and from the sheet's
 * m_values. OnKillActive saves and, when a directory is given, stores it with a trailing separator
 * and adds it to the sheet's path history.
 */
#include "sendra/window/LogPP.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "sendra/window/ConfigPS.h"

namespace sendra {

CLogPP::CLogPP(CConfigPS& sheet) : CConfigPP(sheet, IDD, QStringLiteral("Logging")) {
    auto* grid = new QGridLayout(this);
    m_pDir = Named(new CHookedCombo<QComboBox>(this), IDC_LOG_DIR);
    m_pDir->setEditable(true);
    m_pDir->setInsertPolicy(QComboBox::NoInsert);
    m_pDir->setMinimumContentsLength(30);
    // The base's m_pLogDir is pointed at this same combo before OnDropdownLogDir and
    // OnBrowseLogDir are wired to it below.
    m_pLogDir = m_pDir;
    auto* browse = Named(new QPushButton(QStringLiteral("..."), this), IDC_BROWSE_LOG_DIR);
    browse->setFixedWidth(32);
    // The spin box is the arrows (1022); its text field is the level's edit (1033).
    m_pLevel = Named(new QSpinBox(this), IDC_LEVEL_SPIN);
    m_pLevel->setRange(0, 6);
    m_pLevel->findChild<QLineEdit*>()->setObjectName(QString::number(IDC_LEVEL));
    m_pEnable = Named(new QCheckBox(QStringLiteral("Enable Log system"), this), IDC_ENABLE);
    grid->addWidget(new QLabel(QStringLiteral("Log directory:"), this), 0, 0, 1, 2);
    grid->addWidget(m_pDir, 1, 0);
    grid->addWidget(browse, 1, 1);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(
        new QLabel(QStringLiteral("Log level (0 = least, 6 = most detail):"), this));
    levelRow->addWidget(m_pLevel);
    levelRow->addStretch();
    grid->addLayout(levelRow, 2, 0, 1, 2);
    grid->addWidget(m_pEnable, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    SetOwnToolTip(IDC_LEVEL_SPIN, QStringLiteral("How much the log file records, 0 to 6"));
    SetOwnToolTip(IDC_ENABLE, QStringLiteral("Write a log file from the next start on"));

    m_pDir->onDropDown = [this] { OnDropdownLogDir(); };
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseLogDir(); });
}

bool CLogPP::DoDataExchange(bool save) {
    ConfigValues& v = m_sheet.m_values;
    if (save) {
        v.logDirectory = m_pDir->currentText().trimmed().toStdString();
        // setRange keeps value() within 0 to 6, so any saved level lies in that range; a stored
        // level outside it is clamped by setValue when loaded.
        v.logLevel = m_pLevel->value();
        v.logEnabled = m_pEnable->isChecked();
        return true;
    }
    m_pDir->setEditText(QString::fromStdString(v.logDirectory));
    m_pLevel->setValue(v.logLevel);
    m_pEnable->setChecked(v.logEnabled);
    return true;
}

bool CLogPP::OnKillActive() {
    if (!DoDataExchange(true)) return false;
    ConfigValues& v = m_sheet.m_values;
    // An empty directory stays empty: it gets no separator and is not added to the history.
    if (!v.logDirectory.empty()) {
        v.logDirectory = WithTrailingSeparator(v.logDirectory);
        m_sheet.Lists().pathNames.AddPath(v.logDirectory);
    }
    return true;
}

}  // namespace sendra
