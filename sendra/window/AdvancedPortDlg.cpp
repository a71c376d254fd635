/*
 * Shows a serial port's rate in an editable combo box, with its line format and flow control as
 * read-only text. The two Describe functions turn a LineFormat into those texts. Rate() reads back
 * whatever rate was typed or picked.
 */
#include "sendra/window/AdvancedPortDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

#include "sendra/serial/BaudRates.h"
#include "sendra/window/ConfigPP.h"

namespace sendra {

using platform::tty::LineFormat;
using platform::tty::Parity;
using platform::tty::StopBits;

// Example: 8 data bits, no parity, one stop bit gives "8 data bits, no parity, 1 stop bit".
std::string DescribeLineFormat(const LineFormat& f) {
    static constexpr const char* kParity[] = {"no parity", "odd parity", "even parity",
                                              "mark parity", "space parity"};
    std::string text =
        std::to_string(f.dataBits) + " data bits, " + kParity[static_cast<int>(f.parity)] + ", ";
    // Any stop-bit value other than One and OneAndHalf is described as 2 stop bits.
    text += f.stopBits == StopBits::One          ? "1 stop bit"
            : f.stopBits == StopBits::OneAndHalf ? "1.5 stop bits"
                                                 : "2 stop bits";
    return text;
}

std::string DescribeFlowControl(const LineFormat& f) {
    // RTS/CTS takes precedence over Xon/Xoff, and Xon/Xoff in either direction counts.
    if (f.rtsCtsFlow) return "hardware (RTS/CTS)";
    if (f.xonXoffOut || f.xonXoffIn) return "Xon/Xoff";
    return "none";
}

CAdvancedPortDlg::CAdvancedPortDlg(const std::string& portName, const LineFormat& format,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(portName + " Properties"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pRate = Named(new QComboBox(this), IDC_RATE);
    m_pRate->setEditable(true);
    // The combo box has no validator, so any text can be typed; Rate() decides what counts.
    m_pRate->setValidator(nullptr);
    for (const BaudRow& row : BaudTable()) m_pRate->addItem(QString::number(row.value));
    // The port's current rate is shown even when the baud table does not list it.
    m_pRate->setEditText(QString::number(format.baud));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Bits per second:"), m_pRate);
    form->addRow(
        QStringLiteral("Line format:"),
        Named(new QLabel(QString::fromStdString(DescribeLineFormat(format)), this), IDC_FORMAT));
    form->addRow(
        QStringLiteral("Flow control:"),
        Named(new QLabel(QString::fromStdString(DescribeFlowControl(format)), this), IDC_FLOW));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int CAdvancedPortDlg::Rate() const {
    bool ok = false;
    const int rate = m_pRate->currentText().trimmed().toInt(&ok);
    // Example: " 57600 " gives 57600 after trimming, while "fast", "0" and "-300" all give 0.
    return ok && rate > 0 ? rate : 0;
}

}  // namespace sendra
