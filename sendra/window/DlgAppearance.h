#pragma once
// CDlgAppearance: the Appearance page: stay on top, tiny main window.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CDlgAppearance : public CConfigPP {
    Q_OBJECT
public:
    enum : int { IDD = 116, IDC_STAY_ON_TOP = 1099, IDC_TINY = 1100 };
    explicit CDlgAppearance(CConfigPS& sheet);
    const char* ClassName() const override { return "CDlgAppearance"; }
    bool DoDataExchange(bool save) override;

private:
    QCheckBox* m_pTop;
    QCheckBox* m_pTiny;
};

}  // namespace sendra
