/*
 * Property page base class that gives the page's child controls their tooltips each time the page
 * is shown.
 */
#include "sendra/ui/ToolTipPropertyPage.h"

#include "sendra/ui/ControlToolTips.h"

namespace sendra {

CToolTipPropertyPage::CToolTipPropertyPage(int templateId, QWidget* parent)
    : QWidget(parent), m_templateId(templateId) {}

void CToolTipPropertyPage::ApplyToolTips() {
    ControlToolTips::Apply(this);
}

void CToolTipPropertyPage::showEvent(QShowEvent* event) {
    // Applied before the base show handling, so tooltips are in place when the page appears.
    ApplyToolTips();
    QWidget::showEvent(event);
}

}  // namespace sendra
