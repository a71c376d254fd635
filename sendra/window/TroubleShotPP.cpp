/*
 * Builds the Trouble Shoot page of the configuration sheet: a read-only operating-system
 * description plus buttons for a module report in the log, command-line help, About, and an
 * advanced port dialog. The port dialog works on the sheet's shared ConfigValues. Before opening
 * it, the page pulls the other pages' edits into those values; the port's current line format is
 * read either from sendra's own open link or from the device.
 */
#include "sendra/window/TroubleShotPP.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/TtyDevice.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/log/SystemReport.h"
#include "sendra/serial/Comm.h"
#include "sendra/serial/PortLink.h"
#include "sendra/serial/PortName.h"
#include "sendra/serial/UsbComm.h"
#include "sendra/window/AboutDlg.h"
#include "sendra/window/AdvancedPortDlg.h"
#include "sendra/window/ConfigPS.h"
#include "sendra/window/ProgramHelp.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

namespace {
constexpr unsigned kIdsPortInaccessible = 1073;

// The line settings of the port: from sendra's own open port, else read from the device.
bool ReadLineFormat(const std::string& portName, platform::tty::LineFormat& format) {
    // sendra's open link is asked first because it holds the settings actually in use. Only if it
    // has nothing for this name is the device itself read.
    CPortLink* link = CPortLink::Instance();
    if (DCB dcb; link && link->LineSettingsFor(portName, dcb)) {
        format.baud = dcb.BaudRate;
        format.dataBits = dcb.ByteSize;
        format.parity = static_cast<platform::tty::Parity>(dcb.Parity);
        format.stopBits = static_cast<platform::tty::StopBits>(dcb.StopBits);
        format.rtsCtsFlow = dcb.fOutxCtsFlow;
        format.xonXoffOut = dcb.fOutX;
        format.xonXoffIn = dcb.fInX;
        return true;
    }
    // There is no device to read for an empty name or a network port, so the lookup fails and the
    // caller shows the inaccessible-port message.
    if (portName.empty() || IsNetworkPort(portName)) return false;
    return platform::readPortFormat(DevicePath(MapUsbName(portName)), format) ==
           platform::err::Success;
}
}  // namespace

CTroubleShotPP::CTroubleShotPP(CConfigPS& sheet)
    : CConfigPP(sheet, IDD, QStringLiteral("Trouble Shoot")) {
    auto* grid = new QGridLayout(this);
    m_pOsText = Named(new QLineEdit(this), IDC_OS_TEXT);
    m_pOsText->setReadOnly(true);
    auto* modules = Named(new QPushButton(QStringLiteral("&Write module info to log file"), this),
                          IDC_MODULE_INFO);
    auto* miniHelp =
        Named(new QPushButton(QStringLiteral("Co&mmand-Line Help..."), this), IDC_MINI_HELP);
    auto* advanced =
        Named(new QPushButton(QStringLiteral("Advanced &Port Setup..."), this), IDC_ADVANCED_PORT);
    auto* about = Named(new QPushButton(QStringLiteral("&About..."), this), IDC_ABOUT);
    grid->addWidget(new QLabel(QStringLiteral("Operating system"), this), 0, 0, 1, 2);
    grid->addWidget(m_pOsText, 1, 0, 1, 2);
    grid->addWidget(modules, 2, 0);
    grid->addWidget(miniHelp, 2, 1);
    grid->addWidget(advanced, 3, 0);
    grid->addWidget(about, 3, 1);
    grid->setRowStretch(4, 1);
    SetOwnToolTip(IDC_ABOUT, QStringLiteral("Version and maker of Sendra"));
    SetOwnToolTip(IDC_MODULE_INFO, QStringLiteral("List the program's modules in the log file"));
    SetOwnToolTip(IDC_ADVANCED_PORT, QStringLiteral("Set the port's rate"));

    // The report is written at level 2, so the log's maximum level is raised to at least 2 while
    // it is written and then restored to its previous value.
    connect(modules, &QPushButton::clicked, this, [] {
        CLogSystem& log = AppLog();
        const int level = log.GetMaxLevel();
        if (level < 2) log.SetMaxLevel(2);
        LogLine(2, "CTroubleShotPP::OnOsVersion");
        WriteModuleReport(log);
        log.SetMaxLevel(level);
    });
    connect(miniHelp, &QPushButton::clicked, this, [] {
        LogLine(2, "CTroubleShotPP::OnMiniHelp");
        OpenProgramHelp(kHelpContextCommandLine);
    });
    connect(advanced, &QPushButton::clicked, this, [this] { OnAdvancedPortSetup(); });
    connect(about, &QPushButton::clicked, this, [this] {
        LogLine(2, "CTroubleShotPP::OnAbout");
        CAboutDlg box(this);
        box.exec();
    });
}

void CTroubleShotPP::OnInitDialog() {
    CConfigPP::OnInitDialog();
    // The cursor is moved to position 0 so a long description shows its start rather than its end.
    m_pOsText->setText(QString::fromStdString(GetOSVersionText()));
    m_pOsText->setCursorPosition(0);
}

// This page has no editable fields to exchange, so it always reports success.
bool CTroubleShotPP::DoDataExchange(bool) {
    return true;
}

void CTroubleShotPP::OnAdvancedPortSetup() {
    // The port is on the Connection page: take what the user has typed there.
    for (CConfigPP* page : m_sheet.Pages()) {
        // Pages that were never opened are skipped, since their fields would hold nothing to save.
        if (page != this && page->Initialized()) page->DoDataExchange(true);
    }
    ConfigValues& v = m_sheet.m_values;
    platform::tty::LineFormat format;
    if (!ReadLineFormat(v.portName, format)) {
        ShowMessageBox(std::string(LoadString(kIdsPortInaccessible)), MB_ICONEXCLAMATION);
        return;
    }
    // A rate already chosen in the sheet overrides the rate read from the port. A rate of 0 or
    // less keeps the one read.
    if (v.baudRate > 0) format.baud = static_cast<std::uint32_t>(v.baudRate);
    CAdvancedPortDlg dialog(v.portName, format, this);
    // Only an accepted dialog with a positive rate changes the sheet's baud rate.
    if (dialog.exec() == QDialog::Accepted && dialog.Rate() > 0) v.baudRate = dialog.Rate();
    DoDataExchange(false);
}

}  // namespace sendra
