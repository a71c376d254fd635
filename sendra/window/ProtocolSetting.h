#pragma once
// CProtocolSetting: the Protocol page: the transfer protocol and the continuous-mode timeout.

#include "sendra/window/ConfigPP.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace sendra {

class CProtocolSetting : public CConfigPP {
    Q_OBJECT
public:
    enum : int { IDD = 115, IDC_YMODEM = 1101, IDC_XMODEM = 1104, IDC_TIMEOUT = 1105 };
    static constexpr int kMaxTimeout = 200000000;
    explicit CProtocolSetting(CConfigPS& sheet);
    const char* ClassName() const override { return "CProtocolSetting"; }
    bool DoDataExchange(bool save) override;

private:
    QRadioButton* m_pProtocol[4] = {};
    QLineEdit* m_pTimeout;
};

}  // namespace sendra
