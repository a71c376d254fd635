#pragma once
// CAdvancedPortDlg: the port's rate, with its other line settings shown for reference.
// Only the rate is sendra's to choose: the cradle protocols fix the rest.

#include <QDialog>
#include <string>

#include "platform/TtyTermios.h"

class QComboBox;

namespace sendra {

class CAdvancedPortDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_RATE = 1200, IDC_FORMAT = 1201, IDC_FLOW = 1202 };
    CAdvancedPortDlg(const std::string& portName, const platform::tty::LineFormat& format,
                     QWidget* parent = nullptr);
    int Rate() const;

private:
    QComboBox* m_pRate;
};

// "8 data bits, no parity, 1 stop bit" and the like.
std::string DescribeLineFormat(const platform::tty::LineFormat& format);
std::string DescribeFlowControl(const platform::tty::LineFormat& format);

}  // namespace sendra
