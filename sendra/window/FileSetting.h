#pragma once
// CFileSetting: the Files page: what happens when a received file already exists.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CFileSetting : public CConfigPP {
    Q_OBJECT
public:
    enum : int { IDD = 109, IDC_WARN = 1093, IDC_BACKUP = 1094 };
    explicit CFileSetting(CConfigPS& sheet);
    const char* ClassName() const override { return "CFileSetting"; }
    bool DoDataExchange(bool save) override;

private:
    QCheckBox* m_pWarn;
    QCheckBox* m_pBackup;
};

}  // namespace sendra
