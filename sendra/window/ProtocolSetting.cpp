/*
 * Builds the Protocol page of the configuration sheet: four radio buttons for the transfer
 * protocol and a field for the continuous-mode timeout. It moves both between the widgets and the
 * sheet's shared ConfigValues. DoDataExchange(false) fills the widgets. DoDataExchange(true)
 * checks the timeout first and writes nothing when it is out of range, returning false with the
 * focus on the field.
 */
#include "sendra/window/ProtocolSetting.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "sendra/log/CLogSystem.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/xfer/MessageBox.h"

namespace sendra {

namespace {
// Index i of these three tables is both the radio button's position and the value stored in
// ConfigValues::protocol.
constexpr const char* kTexts[4] = {"Y-Modem (Recommended)",
                                   "Y-Modem (transmit small blocks for trouble shooting)",
                                   "Y-Modem-G (not for Veltrix)", "X-Modem"};
constexpr const char* kHandlers[4] = {
    "CProtocolSetting::OnProtocol", "CProtocolSetting::OnProtocol1",
    "CProtocolSetting::OnProtocol2", "CProtocolSetting::OnProtocol3"};
constexpr const char* kTips[4] = {"Y-Modem with 1024-byte blocks", "Y-Modem with 128-byte blocks",
                                  "Y-Modem-G: no acknowledgements, for error-free links only",
                                  "X-Modem: one file, no name sent"};
}  // namespace

CProtocolSetting::CProtocolSetting(CConfigPS& sheet)
    : CConfigPP(sheet, IDD, QStringLiteral("Protocol")) {
    auto* group = new QGroupBox(QStringLiteral("Protocol"), this);
    auto* inner = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        // Button ids run from IDC_YMODEM, so i = 3 gives 1104, the id IDC_XMODEM.
        m_pProtocol[i] =
            Named(new QRadioButton(QString::fromUtf8(kTexts[i]), group), IDC_YMODEM + i);
        buttons->addButton(m_pProtocol[i], i);
        inner->addWidget(m_pProtocol[i]);
        const char* handler = kHandlers[i];
        // Clicks only log the handler's name; the choice is read back when the sheet saves.
        connect(m_pProtocol[i], &QRadioButton::clicked, this, [handler] { LogLine(2, handler); });
        SetOwnToolTip(IDC_YMODEM + i, QString::fromUtf8(kTips[i]));
    }
    m_pTimeout = Named(new QLineEdit(this), IDC_TIMEOUT);
    // Ten characters are enough for any value up to kMaxTimeout, which has nine digits.
    m_pTimeout->setMaxLength(10);
    SetOwnToolTip(IDC_TIMEOUT, QStringLiteral("Seconds continuous receive waits for a file"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(
        new QLabel(QStringLiteral("Timeout for continuous mode in Sec, 0=infinite"), this));
    layout->addWidget(m_pTimeout, 0, Qt::AlignLeft);
    layout->addStretch();
}

bool CProtocolSetting::DoDataExchange(bool save) {
    ConfigValues& v = m_sheet.m_values;
    if (!save) {
        for (int i = 0; i < 4; ++i) m_pProtocol[i]->setChecked(v.protocol == i);
        m_pTimeout->setText(QString::number(v.continuousTimeout));
        return true;
    }
    bool ok = false;
    // Surrounding blanks are dropped; an empty field or "12a" fails toLongLong and is refused.
    const qlonglong seconds = m_pTimeout->text().trimmed().toLongLong(&ok);
    if (!ok || seconds < 0 || seconds > kMaxTimeout) {
        ShowMessageBox("Please enter an integer between 0 and " + std::to_string(kMaxTimeout) + ".",
                       MB_ICONEXCLAMATION);
        m_pTimeout->setFocus();
        m_pTimeout->selectAll();
        return false;
    }
    v.continuousTimeout = static_cast<int>(seconds);
    // If no button is checked, the stored protocol stays as it was.
    for (int i = 0; i < 4; ++i) {
        if (m_pProtocol[i]->isChecked()) v.protocol = i;
    }
    return true;
}

}  // namespace sendra
