/*
 * Builds the Appearance page with two check boxes and moves their states to and from the sheet's
 * stayOnTop and tiny values.
 */
#include "sendra/window/DlgAppearance.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "sendra/window/ConfigPS.h"

namespace sendra {

CDlgAppearance::CDlgAppearance(CConfigPS& sheet)
    : CConfigPP(sheet, IDD, QStringLiteral("Appearance")) {
    // Named puts the id into objectName, which lets ApplyOwnToolTips find the box for its own
    // tooltip.
    m_pTop =
        Named(new QCheckBox(QStringLiteral("Stay on top of other windows"), this), IDC_STAY_ON_TOP);
    m_pTiny = Named(new QCheckBox(QStringLiteral("Use a tiny main dialog\n"
                                                 "(Change happends after next program restart)"),
                                  this),
                    IDC_TINY);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTop);
    layout->addWidget(m_pTiny);
    layout->addStretch();
    SetOwnToolTip(IDC_STAY_ON_TOP, QStringLiteral("Keep the Sendra window above all others"));
    SetOwnToolTip(IDC_TINY, QStringLiteral("Show only the lamps and the status line"));
}

bool CDlgAppearance::DoDataExchange(bool save) {
    ConfigValues& v = m_sheet.m_values;
    // Check boxes cannot hold a bad value, so both directions return true and leaving this page is
    // never refused.
    if (save) {
        v.stayOnTop = m_pTop->isChecked();
        v.tiny = m_pTiny->isChecked();
        return true;
    }
    m_pTop->setChecked(v.stayOnTop);
    m_pTiny->setChecked(v.tiny);
    return true;
}

}  // namespace sendra
