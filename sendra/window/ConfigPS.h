#pragma once
// CConfigPS: sendra's configuration sheet. It edits one block of values (ConfigValues), a
// copy of the main window's settings; the window compares the block with what it filled
// in and applies only the differences, and only after OK.
//
// The pages exchange values with the block when they are left, when the sheet is
// confirmed, and where a handler takes them; a page shows the block again each time it
// comes to the front, so a change one page made (the port name set by the USB cradle, a
// baud rate from the port set-up) is seen on the others.
//
// Thread safety: GUI thread only.

#include <QDialog>
#include <string>
#include <vector>

#include "sendra/SendraSettings.h"

class QTabWidget;
class QDialogButtonBox;

namespace sendra {

struct ConfigValues {
    std::string portName;
    std::string autoExecProgram;
    std::string transferDirectory;
    std::string logDirectory;
    int logLevel = 0;
    bool logEnabled = true;
    int cradleType = 0;
    int writeWarning = 0;
    int baudRate = 0;
    bool useCurrentDirectory = false;
    int protocol = -1;
    bool tiny = false;
    bool stayOnTop = false;
    int continuousTimeout = 0;  // seconds, 0: none

    bool operator==(const ConfigValues&) const = default;
};

class CConfigPP;
class CPortPP;
class CFolders;
class CFileSetting;
class CLogPP;
class CDlgAppearance;
class CProtocolSetting;
class CTroubleShotPP;

class CConfigPS : public QDialog {
    Q_OBJECT
public:
    enum : int { IDS_CONFIGURATION = 103, IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2, ID_HELP = 9 };

    // lists: the program's history lists; store: where the port history is read. Both must
    // outlive the sheet.
    CConfigPS(HistoryLists& lists, SettingsStore& store, QWidget* parent = nullptr);
    ~CConfigPS() override;

    ConfigValues m_values;

    HistoryLists& Lists() { return m_lists; }
    SettingsStore& Store() { return m_store; }
    QTabWidget* Tabs() const { return m_pTabs; }
    const std::vector<CConfigPP*>& Pages() const { return m_pages; }
    CConfigPP* ActivePage() const;
    // Brings a page to the front as a tab click does (the page left must let go first).
    bool SetActivePage(int index);
    // True while a refused tab change brings the page back: it keeps what the user typed.
    bool Restoring() const { return m_bSwitching; }

    // Typed port names (device paths, network URLs) the user confirmed; the window adds
    // them to the port history when it applies the sheet.
    std::vector<std::string> TypedPorts() const;

public slots:
    void accept() override;

private:
    void onTabChange(int index);
    void onHelp();

    HistoryLists& m_lists;
    SettingsStore& m_store;
    QTabWidget* m_pTabs = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
    std::vector<CConfigPP*> m_pages;
    int m_nActive = 0;
    bool m_bSwitching = false;
};

}  // namespace sendra
