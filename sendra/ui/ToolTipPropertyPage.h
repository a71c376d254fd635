#pragma once
// CToolTipPropertyPage: the base of the configuration sheet's pages. When the page is
// shown, its child controls get their tooltips by control id, as in CToolTipDialog.
//
// Thread safety: GUI thread only.

#include <QWidget>

namespace sendra {

class CToolTipPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CToolTipPropertyPage(int templateId, QWidget* parent = nullptr);

    int TemplateId() const { return m_templateId; }
    // Walks the children again (after controls were added or renamed).
    void ApplyToolTips();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_templateId;
};

}  // namespace sendra
