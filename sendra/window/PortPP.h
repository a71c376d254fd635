#pragma once
// CPortPP: the Connection page: port, baud rate and cradle type. Ports that another
// program holds are listed grey and cannot be chosen; the port sendra holds itself counts
// as free. A device path or a network URL can be typed in.

#include <QComboBox>

#include "sendra/ui/AvailComboBox.h"
#include "sendra/window/ConfigPP.h"

namespace sendra {

class CPortPP : public CConfigPP {
    Q_OBJECT
public:
    enum : int {
        IDD = 104,
        IDC_PORT = 1006,
        IDC_BAUD = 1007,
        IDC_CRADLE = 1008,
        IDC_DOCKWELL_HELP = 1090
    };
    explicit CPortPP(CConfigPS& sheet);
    const char* ClassName() const override { return "CPortPP"; }
    bool DoDataExchange(bool save) override;

    // Whether the port of a list entry can be opened now (the one sendra holds: yes).
    static bool PortAvailable(const std::string& entry);

    void OnDropdownPort();
    void OnCloseupDockwell();

private:
    void fillPorts();
    void fillCradles();
    void onCradleChanged(int row);

    CHookedCombo<CAvailComboBox>* m_pPort;
    QComboBox* m_pBaud;
    CHookedCombo<CAvailComboBox>* m_pCradle;
    // The cradle type the page shows, and the port the user had before choosing the USB
    // cradle, which comes back when they choose another type again.
    int m_nShownCradle = -1;
    QString m_strPortBeforeUsb;
    bool m_bShowingValues = false;
};

}  // namespace sendra
