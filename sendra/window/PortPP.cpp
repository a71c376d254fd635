/*
 * Builds the Connection page: an editable port combo whose rows are marked available or not, a
 * list of fixed baud rates, and a cradle list. The port list is filled only when it drops down,
 * probing each entry; otherwise DoDataExchange only sets texts and selections. Choosing the USB
 * cradle puts "USB" into the port field and remembers the port it had. m_bShowingValues marks
 * selection changes the page makes itself, so onCradleChanged does not take them for a user's
 * choice.
 */
#include "sendra/window/PortPP.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/TtyDevice.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/BaudRates.h"
#include "sendra/serial/PortEnumeration.h"
#include "sendra/serial/PortLink.h"
#include "sendra/serial/PortName.h"
#include "sendra/serial/UsbComm.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/ProgramHelp.h"

namespace sendra {

namespace {
constexpr int kUsbCradle = 6;
// The rates the page offers; a rate from elsewhere (a client's SetPort, Advanced Port
// Setup) that is not among them leaves the list without a selection and stays as it is.
constexpr int kOfferedRates[] = {9600, 19200, 38400, 57600, 115200};
}  // namespace

CPortPP::CPortPP(CConfigPS& sheet) : CConfigPP(sheet, IDD, QStringLiteral("Connection")) {
    auto* form = new QFormLayout;
    m_pPort = Named(new CHookedCombo<CAvailComboBox>(this), IDC_PORT);
    m_pPort->setEditable(true);
    m_pPort->setInsertPolicy(QComboBox::NoInsert);
    m_pPort->setMinimumContentsLength(24);
    m_pBaud = Named(new QComboBox(this), IDC_BAUD);
    m_pCradle = Named(new CHookedCombo<CAvailComboBox>(this), IDC_CRADLE);
    form->addRow(QStringLiteral("&Port:"), m_pPort);
    form->addRow(QStringLiteral("&Baud rate:"), m_pBaud);
    form->addRow(QStringLiteral("&Dockwell:"), m_pCradle);
    auto* help =
        Named(new QPushButton(QStringLiteral("Help on Dockwells"), this), IDC_DOCKWELL_HELP);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(help, 0, Qt::AlignLeft);
    layout->addStretch();
    SetOwnToolTip(IDC_CRADLE, QStringLiteral("Dockwell type"));
    SetOwnToolTip(IDC_DOCKWELL_HELP, QStringLiteral("Which Dockwell is which"));

    m_pPort->onDropDown = [this] { OnDropdownPort(); };
    m_pCradle->onCloseUp = [this] { OnCloseupDockwell(); };
    // The list's close-up sees only a choice made on the open list; the arrow keys, the
    // wheel or a typed letter on the closed list choose as well.
    connect(m_pCradle, &QComboBox::currentIndexChanged, this,
            [this](int row) { onCradleChanged(row); });
    connect(help, &QPushButton::clicked, this, [] {
        LogLine(2, "CPortPP::OnDockwellHelp");
        OpenProgramHelp(kHelpContextCradles);
    });
    for (const ComboItem& item : FillBaudCombo(0, kOfferedRates).items) {
        m_pBaud->addItem(QString::fromStdString(item.text), QVariant::fromValue<qint64>(item.data));
    }
    fillCradles();
}

void CPortPP::fillCradles() {
    // Adding rows can change the current index; the flag keeps onCradleChanged from acting on
    // that.
    m_bShowingValues = true;
    const ComboModel model = FillCradleCombo(0);
    for (const ComboItem& item : model.items) {
        m_pCradle->AddItem(QString::fromStdString(item.text), item.data);
    }
    m_bShowingValues = false;
}

void CPortPP::onCradleChanged(int row) {
    // A row of -1 means no selection. An unchanged type does nothing, so choosing the same cradle
    // again leaves the port field alone.
    if (m_bShowingValues || row < 0) return;
    const int type = CradleIdFromItemData(m_pCradle->GetItemData(row));
    if (type == m_nShownCradle) return;
    const int before = std::exchange(m_nShownCradle, type);
    const QString port = m_pPort->currentText().trimmed();
    if (type == kUsbCradle) {
        // Example: the port is /dev/ttyS0 and USB is chosen, so /dev/ttyS0 is remembered and the
        // field shows USB. If another type is chosen while the field still says USB in any case,
        // /dev/ttyS0 returns; a port typed in the meantime is kept.
        if (port.compare(QLatin1String("USB"), Qt::CaseInsensitive) != 0) m_strPortBeforeUsb = port;
        m_pPort->setEditText(QStringLiteral("USB"));
    } else if (before == kUsbCradle && !m_strPortBeforeUsb.isEmpty() &&
               port.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
        m_pPort->setEditText(m_strPortBeforeUsb);
    }
}

bool CPortPP::PortAvailable(const std::string& entry) {
    const std::string name = FirstToken(entry);
    if (name.empty()) return false;
    // A port that the running link holds under this name counts as available without being probed.
    if (CPortLink* link = CPortLink::Instance(); link && link->HandleForName(name)) return true;
    // A network port is tried only when it is used: connecting is not free of effects.
    if (IsNetworkPort(name)) return true;
    // Other names, with USB names mapped first, are probed by device path; only a Success result
    // marks the row available.
    return platform::testPortFree(DevicePath(MapUsbName(name))) == platform::err::Success;
}

void CPortPP::fillPorts() {
    const std::string current = m_sheet.m_values.portName;
    CHistoryList history;
    history.Load(m_sheet.Store(), settings::kPortHistory);
    const ComboModel model = FillPortCombo(current, true, history.Entries());
    // Signals are blocked so that clearing and refilling fire no change handlers.
    m_pPort->blockSignals(true);
    m_pPort->clear();
    for (const ComboItem& item : model.items) {
        m_pPort->AddItem(QString::fromStdString(item.text), PortAvailable(item.text) ? 1 : 0);
    }
    // The selection is restored only on an available row. The saved text is put back either way,
    // so an unavailable current port still shows.
    if (model.selected >= 0 && m_pPort->Available(model.selected)) {
        m_pPort->setCurrentIndex(model.selected);
    }
    m_pPort->setEditText(QString::fromStdString(current));
    m_pPort->blockSignals(false);
}

void CPortPP::OnDropdownPort() {
    LogLine(2, "CPortPP::OnDropdownPort");
    // Probing can take time, hence the wait cursor. Saving first makes fillPorts start from the
    // port as typed now.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DoDataExchange(true);
    fillPorts();
    m_pPort->FitDropDownWidth();
    QApplication::restoreOverrideCursor();
}

void CPortPP::OnCloseupDockwell() {
    LogLine(2, "CPortPP::OnCloseupDockwell");
    DoDataExchange(true);
    // A close-up on the USB cradle forces the port name to USB in m_values and in the field.
    if (m_sheet.m_values.cradleType == kUsbCradle) {
        m_sheet.m_values.portName = "USB";
        DoDataExchange(false);
    }
}

bool CPortPP::DoDataExchange(bool save) {
    ConfigValues& v = m_sheet.m_values;
    if (save) {
        // The stored port is FirstToken of the trimmed text, the same token PortAvailable probes.
        v.portName = FirstToken(m_pPort->currentText().trimmed().toStdString());
        if (m_pBaud->currentIndex() >= 0) v.baudRate = m_pBaud->currentData().toInt();
        const int row = m_pCradle->currentIndex();
        if (row >= 0) v.cradleType = CradleIdFromItemData(m_pCradle->GetItemData(row));
        return true;
    }
    // The list is filled (and each port probed) when it drops down: opening a port raises
    // and drops its modem lines, which resets some devices of other programs.
    m_pPort->setEditText(QString::fromStdString(v.portName));
    const ComboModel baud = FillBaudCombo(v.baudRate, kOfferedRates);
    m_pBaud->setCurrentIndex(baud.selected);
    const ComboModel cradle = FillCradleCombo(v.cradleType);
    m_bShowingValues = true;
    m_pCradle->setCurrentIndex(cradle.selected);
    m_bShowingValues = false;
    // The next cradle choice is compared with the loaded type, not with one shown earlier.
    m_nShownCradle = v.cradleType;
    return true;
}

}  // namespace sendra
