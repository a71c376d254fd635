#pragma once
// CTroubleShotPP: the Trouble Shoot page: system description, module report, help, About and the
// port set-up.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CTroubleShotPP : public CConfigPP {
    Q_OBJECT
public:
    enum : int {
        IDD = 106,
        IDC_ADVANCED_PORT = 1076,
        IDC_OS_TEXT = 1077,
        IDC_MODULE_INFO = 1078,
        IDC_ABOUT = 1079,
        IDC_MINI_HELP = 1032
    };
    explicit CTroubleShotPP(CConfigPS& sheet);
    const char* ClassName() const override { return "CTroubleShotPP"; }
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;
    void OnAdvancedPortSetup();

private:
    QLineEdit* m_pOsText;
};

}  // namespace sendra
