#pragma once
// CLogPP: the Logging page: log directory, level (0 to 6) and whether the log runs.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CLogPP : public CConfigPP {
    Q_OBJECT
public:
    enum : int { IDD = 105, IDC_LEVEL = 1033, IDC_LEVEL_SPIN = 1022, IDC_ENABLE = 1097 };
    explicit CLogPP(CConfigPS& sheet);
    const char* ClassName() const override { return "CLogPP"; }
    bool DoDataExchange(bool save) override;
    bool OnKillActive() override;

private:
    CHookedCombo<QComboBox>* m_pDir;
    QSpinBox* m_pLevel;
    QCheckBox* m_pEnable;
};

}  // namespace sendra
