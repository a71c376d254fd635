/*
 * Builds the configuration dialog: seven pages in tabs over one block of values, with OK, Cancel
 * and Help buttons. The sheet keeps the active page's index itself rather than reading it from the
 * tab widget. A tab change first asks the page being left to save through OnKillActive, and on
 * refusal the old tab is brought back. OK applies the same check to the active page before the
 * dialog closes.
 */
#include "sendra/window/ConfigPS.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "sendra/serial/PortName.h"
#include "sendra/ui/ControlToolTips.h"
#include "sendra/window/ConfigPP.h"
#include "sendra/window/DlgAppearance.h"
#include "sendra/window/FileSetting.h"
#include "sendra/window/Folders.h"
#include "sendra/window/LogPP.h"
#include "sendra/window/PortPP.h"
#include "sendra/window/ProgramHelp.h"
#include "sendra/window/ProtocolSetting.h"
#include "sendra/window/TroubleShotPP.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

CConfigPS::CConfigPS(HistoryLists& lists, SettingsStore& store, QWidget* parent)
    : QDialog(parent), m_lists(lists), m_store(store) {
    // The sheet carries its string id as objectName, as the controls do.
    setObjectName(QString::number(IDS_CONFIGURATION));
    setWindowTitle(QString::fromUtf8(LoadString(IDS_CONFIGURATION)));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setUsesScrollButtons(false);  // all seven tabs in view
    layout->addWidget(m_pTabs);
    // This order fixes the tab indices used by SetActivePage and m_nActive: 0 is the port page and
    // 6 is troubleshooting.
    m_pages = {new CPortPP(*this),       new CFolders(*this),       new CFileSetting(*this),
               new CLogPP(*this),        new CDlgAppearance(*this), new CProtocolSetting(*this),
               new CTroubleShotPP(*this)};
    for (CConfigPP* page : m_pages) m_pTabs->addTab(page, page->Title());
    // currentChanged arrives after the tab has already switched, so onTabChange can only undo a
    // refused change.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CConfigPS::onTabChange);

    m_pButtons = new QDialogButtonBox(this);
    QPushButton* ok = m_pButtons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = m_pButtons->addButton(QDialogButtonBox::Cancel);
    QPushButton* help = m_pButtons->addButton(QDialogButtonBox::Help);
    ok->setObjectName(QString::number(IDOK_BUTTON));
    cancel->setObjectName(QString::number(IDCANCEL_BUTTON));
    help->setObjectName(QString::number(ID_HELP));
    ok->setToolTip(ControlToolTips::TextFor(IDOK_BUTTON));
    cancel->setToolTip(ControlToolTips::TextFor(IDCANCEL_BUTTON));
    help->setToolTip(QStringLiteral("Open the manual of Sendra"));
    connect(ok, &QPushButton::clicked, this, &CConfigPS::accept);
    connect(cancel, &QPushButton::clicked, this, &CConfigPS::reject);
    connect(help, &QPushButton::clicked, this, &CConfigPS::onHelp);
    layout->addWidget(m_pButtons);
}

CConfigPS::~CConfigPS() = default;

CConfigPP* CConfigPS::ActivePage() const {
    return m_pages.at(static_cast<std::size_t>(m_nActive));
}

bool CConfigPS::SetActivePage(int index) {
    m_pTabs->setCurrentIndex(index);
    // setCurrentIndex emits currentChanged at once on this thread, so m_nActive is settled before
    // the comparison. A refused change leaves the old index and gives false; asking for the
    // current tab emits nothing and gives true.
    return m_nActive == index;
}

void CConfigPS::onTabChange(int index) {
    // m_bSwitching stops the currentChanged that the revert itself emits from running the check
    // again.
    if (m_bSwitching || index == m_nActive) return;
    CConfigPP* leaving = ActivePage();
    // A page that was never shown never had its controls loaded from the block, so it is not asked
    // to save them.
    if (leaving->Initialized() && !leaving->OnKillActive()) {
        // The page the user left holds a value it cannot take: back to it.
        m_bSwitching = true;
        // Restoring() is true during this call, so the page's showEvent skips reloading the block.
        m_pTabs->setCurrentIndex(m_nActive);
        m_bSwitching = false;
        return;
    }
    m_nActive = index;
}

void CConfigPS::accept() {
    CConfigPP* active = ActivePage();
    // A refusal keeps the sheet open on the page that holds the bad value.
    if (active->Initialized() && !active->OnKillActive()) return;
    QDialog::accept();
}

void CConfigPS::onHelp() {
    // The manual's part about this sheet rather than its top.
    OpenProgramHelpAt("configuration");
}

std::vector<std::string> CConfigPS::TypedPorts() const {
    const std::string& port = m_values.portName;
    // Only a device path or a network port counts: "/dev/ttyUSB0" gives {"/dev/ttyUSB0"}, while an
    // empty or relative name gives an empty list.
    if (!port.empty() && (port.front() == '/' || IsNetworkPort(port))) return {port};
    return {};
}

}  // namespace sendra
