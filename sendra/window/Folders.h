#pragma once
// CFolders: the Folders page: transfer directory (or the current directory), AutoExec program.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CFolders : public CConfigPP {
    Q_OBJECT
public:
    enum : int { IDD = 107, IDC_XFER_DIR = 1009, IDC_BROWSE_XFER = 1024, IDC_USE_CWD = 1098 };
    explicit CFolders(CConfigPS& sheet);
    const char* ClassName() const override { return "CFolders"; }
    bool DoDataExchange(bool save) override;
    bool OnKillActive() override;
    void OnInitDialog() override;

private:
    void enableXferDir();
    CHookedCombo<QComboBox>* m_pXferDir;
    QCheckBox* m_pUseCwd;
};

}  // namespace sendra
