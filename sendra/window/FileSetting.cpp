/*
 * Shows two checkboxes for the case where a received file already exists. DoDataExchange copies
 * them to and from the low two bits of the sheet's shared writeWarning value: bit 1 means warn and
 * bit 2 means make a backup.
 */
#include "sendra/window/FileSetting.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "sendra/window/ConfigPS.h"

namespace sendra {

CFileSetting::CFileSetting(CConfigPS& sheet) : CConfigPP(sheet, IDD, QStringLiteral("Files")) {
    auto* group = new QGroupBox(QStringLiteral("If a file already exists"), this);
    m_pWarn = Named(new QCheckBox(QStringLiteral("Warn me"), group), IDC_WARN);
    m_pBackup =
        Named(new QCheckBox(QStringLiteral("Automatically make a backup copy"), group), IDC_BACKUP);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(m_pWarn);
    inner->addWidget(m_pBackup);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

bool CFileSetting::DoDataExchange(bool save) {
    int& bits = m_sheet.m_values.writeWarning;
    if (save) {
        // Only bits 0 and 1 are replaced, and any higher bits are kept; for example, 12 with both
        // boxes checked becomes 12 & ~3 | 1 | 2 = 15.
        bits = (bits & ~3) | (m_pWarn->isChecked() ? 1 : 0) | (m_pBackup->isChecked() ? 2 : 0);
        return true;
    }
    m_pWarn->setChecked((bits & 1) != 0);
    m_pBackup->setChecked((bits & 2) != 0);
    return true;
}

}  // namespace sendra
