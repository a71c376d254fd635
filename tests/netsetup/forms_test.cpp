// The Cisco and Proxim windows offscreen: controls, opening and closing steps, the buttons'
// behaviours, checks before writing, Quick Help, and screenshots.

#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "FormFixture.h"
#include "netsetup/Form1.h"
#include "netsetup/Form2.h"
#include "netsetup/NetSetupApp.h"
#include "platform/IniFile.h"

namespace netsetuptest {
namespace {

using netsetup::Form1;
using netsetup::Form2;

// Describes one field of a window: the group box, its title, and the control inside it. entries
// lists a list control's items in order, and a nonzero maxLength is checked on a text box.
struct FieldDef {
    const char* frame;
    const char* caption;
    const char* control;
    QStringList entries;  // empty: a text box
    int maxLength = 0;
};

// Shared entry lists, compared item by item with the lists on the windows.
const QStringList kOnOff = {"ON", "OFF"};
const QStringList kMasks = {"255.255.255.0", "255.255.0.0", "255.0.0.0"};

// Form2's fields. The rate controls are named with "txt" but are ON/OFF lists, and so is the mask
// list txtSubNetMask.
const std::vector<FieldDef> kCiscoFields = {
    {"frmNetwork", "Infrastructure Mode", "cmbNetwork", kOnOff},
    {"frmSSID", "SSID", "txtSSID", {}, 32},
    {"frmNodeName", "NodeName", "txtNodeName", {}, 16},
    {"frmPowerSaveMode", "Power Save Mode", "cmbPowerSaveMode", {"PSP", "FASTPSP", "CAM"}},
    {"frmMaxPowerSaveMode", "Max Power Save Mode", "cmbMaxPowerSaveMode", kOnOff},
    {"frmFragThreshold", "Frag Threshold", "txtFragThreshold", {}},
    {"frmRTSThreshold", "RTS Threshold", "txtRTSThreshold", {}},
    {"frmDataRate1", "1 MbpsData Rate", "txtDataRate1", kOnOff},
    {"frmDataRate2", "2 Mbps Data Rate", "txtDataRate2", kOnOff},
    {"frmDataRate3", "5.5 Mbps Data Rate", "txtDataRate3", kOnOff},
    {"frmDataRate4", "11 Mbps Data Rate", "txtDataRate4", kOnOff},
    {"frmSleepForDTIM", "Sleep for DTIM", "cmbSleepForDTIM", kOnOff},
    {"frmListenTime", "Listen Time", "txtListenTime", {}},
    {"frmListenDecay", "Listen Decay", "txtListenDecay", {}},
    {"frmFastListenTime", "Fast Listen Time", "txtFastListenTime", {}},
    {"frmFastListenDelay", "Fast Listen Delay", "txtFastListenDelay", {}},
    {"frmWEPMode", "WEP Mode", "cmbWEPMode", {"OPEN", "WEPSHARED", "WEPOPEN"}},
    {"frmLeap", "LEAP", "cmbLeap", kOnOff},
    {"frmWorldMode", "World Mode", "cmbWorldMode", kOnOff},
    {"frmIPAddress", "IP Address", "txtIPAddress", {}},
    {"frmSubnetMask", "Subnet Mask", "txtSubNetMask", kMasks},
    {"frmRouter", "Router", "txtRouter", {}},
    {"frmDNS", "Domain Name Server (DNS)", "txtDNS", {}},
    {"frmUser", "User", "txtUser", {}},
    {"frmHostName", "Host Name", "txtHostName", {}},
    {"frmDomain", "Domain", "txtDomain", {}},
    {"frmSerialNumber", "TCP/IP Serial Number", "txtSerialNumber", {}},
    {"frmAuthenticationKey", "TCP/IP Authentication Key", "txtAuthenticationKey", {}},
};

// Form1's fields. Radio domain and both inactivity values are editable lists with fixed entries.
const std::vector<FieldDef> kProximFields = {
    {"Frame1",
     "Radio Domain",
     "txtRadioDomain",
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}},
    {"Frame2", "IP Address", "txtIPAddress", {}},
    {"Frame3", "Subnet Mask", "txtSubNetMask", kMasks},
    {"Frame4", "Router", "txtRouter", {}},
    {"Frame5", "Domain Name Server (DNS)", "txtDNS", {}},
    {"Frame6", "TCP/IP Serial Number", "txtSerialNumber", {}},
    {"Frame7", "TCP/IP Authentication Key", "txtAuthenticationKey", {}},
    {"frameDomain", "Domain", "txtDomain", {}},
    {"frameInactMin",
     "Inactivity Minutes",
     "txtInactMin",
     {"0", "1", "2", "5", "10", "30", "60", "120"}},
    {"frameInactSec",
     "Inactivity Seconds",
     "txtInactSec",
     {"1", "5", "10", "15", "20", "25", "30", "60", "120"}},
    {"frameUser", "User", "txtUser", {}},
    {"frameUserName", "Host Name", "txtHostName", {}},
};

using Captions = std::vector<std::pair<const char*, const char*>>;

// Captions of Form2's buttons, options and check box, by object name.
const Captions kCiscoButtons = {
    {"cmdDefault", "Default Settings"},
    {"cmdIncIP", "Increment IP"},
    {"cmdVNet", "View CSCPKT.INI"},
    {"cmdVPCTCP", "View PCTCP.INI"},
    {"cmdXfer", "Transfer Configuration Files"},
    {"butStackins", "Transfer Stack"},
    {"cmdProxim", "Switch To Proxim Configurator"},
    {"cmdExit", "Exit"},
    {"optAutoDataRate", "Auto Data rate"},
    {"optManualDataRate", "Manual Data Rate"},
    {"chkLeapWM", "Driver Supports LEAP/WM"},
};

// Form1's buttons; its switch button is cmdCisco where Form2 has cmdProxim.
const Captions kProximButtons = {
    {"cmdDefault", "Default Settings"},
    {"cmdIncIP", "Increment IP"},
    {"cmdVNet", "View NET.CFG"},
    {"cmdVPCTCP", "View PCTCP.INI"},
    {"cmdXfer", "Transfer Configuration Files"},
    {"butStackins", "Transfer Stack"},
    {"cmdCisco", "Switch To Cisco Configurator"},
    {"cmdExit", "Exit"},
};

class Forms : public FormFixture {
protected:
    // Checks the title, then each frame's title and its control. The control must be a line edit
    // inside the frame when entries is empty, else an editable list with exactly those items. A
    // missing frame or button is reported by child and skipped, so the remaining checks still run.
    void expectControls(QWidget* form, const std::vector<FieldDef>& fields,
                        const Captions& buttons) {
        EXPECT_EQ(form->windowTitle(), "Veltrix RF TCP/IP Configurator");
        for (const FieldDef& field : fields) {
            auto* frame = child<QGroupBox>(form, field.frame);
            // The frame is skipped here because child already reported it missing.
            if (!frame) continue;
            EXPECT_EQ(frame->title(), field.caption) << field.frame;
            if (field.entries.isEmpty()) {
                auto* edit = frame->findChild<QLineEdit*>(field.control);
                ASSERT_NE(edit, nullptr) << field.control;
                if (field.maxLength) {
                    EXPECT_EQ(edit->maxLength(), field.maxLength) << field.control;
                }
                continue;
            }
            auto* list = frame->findChild<QComboBox*>(field.control);
            ASSERT_NE(list, nullptr) << field.control;
            // Every list must be editable, so values outside its entries can be typed.
            EXPECT_TRUE(list->isEditable()) << field.control;
            QStringList entries;
            for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
            EXPECT_EQ(entries, field.entries) << field.control;
        }
        for (const auto& [name, caption] : buttons) {
            auto* button = child<QAbstractButton>(form, name);
            if (button) {
                EXPECT_EQ(button->text(), caption) << name;
            }
        }
        auto* help = child<QGroupBox>(form, "frameDescription");
        if (help) {
            EXPECT_EQ(help->title(), "Quick Help");
        }
        auto* description = child<QPlainTextEdit>(form, "Description");
        if (description) {
            EXPECT_TRUE(description->isReadOnly());
        }
    }

    // Right clicks are sent as raw press and release events, because click() and the left-button
    // helpers use only the left button.
    void rightClick(QWidget* form, const char* name) {
        QWidget* button = child<QWidget>(form, name);
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        // The release reports no buttons held, as a real release does.
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
    }

    // An enter event makes a control put its Quick Help text into the Description box; the helper
    // then returns that box's text.
    QString hover(QWidget* form, const char* name) {
        QWidget* control = child<QWidget>(form, name);
        // The same point serves as local, window and screen position; only the event type matters
        // here.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(control, &enter);
        return child<QPlainTextEdit>(form, "Description")->toPlainText();
    }

    std::string ini(const char* section, const char* key) {
        return platform::IniFile(m_dir / "netsetup.ini").getString(section, key, "<none>", 512);
    }

    std::string file(const char* name) { return testsupport::readFile(m_dir / name); }
};

// Both window tests share expectControls; only the tables differ.
TEST_F(Forms, CiscoWindowHasEveryFrameControlCaptionAndEntry) {
    Form2 form(*m_context);
    expectControls(&form, kCiscoFields, kCiscoButtons);
}

TEST_F(Forms, ProximWindowHasEveryFrameControlCaptionAndEntry) {
    Form1 form(*m_context);
    expectControls(&form, kProximFields, kProximButtons);
}

// An empty settings file gives the starting values. The IP address and mask are filled in, other
// lists show no text, and with the driver box cleared LEAP and World Mode are OFF and disabled.
TEST_F(Forms, EmptySettingsFileGivesTheDefaultsOnBothWindows) {
    testsupport::writeFile(m_dir / "netsetup.ini", "");
    {
        Form2 form(*m_context);
        EXPECT_EQ(text(&form, "txtIPAddress"), "10.16.1.10");
        EXPECT_EQ(text(&form, "txtSubNetMask"), "255.255.255.0");
        EXPECT_EQ(text(&form, "txtSSID"), "");
        EXPECT_EQ(text(&form, "cmbNetwork"), "");  // a list shows no entry of its own
        EXPECT_EQ(text(&form, "txtDataRate1"), "");
        EXPECT_TRUE(child<QRadioButton>(&form, "optManualDataRate")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
        EXPECT_EQ(text(&form, "cmbLeap"), "OFF");
        EXPECT_EQ(text(&form, "cmbWorldMode"), "OFF");
        EXPECT_FALSE(child<QWidget>(&form, "frmLeap")->isEnabled());
        EXPECT_FALSE(child<QWidget>(&form, "cmbWorldMode")->isEnabled());
    }
    Form1 form(*m_context);
    EXPECT_EQ(text(&form, "txtIPAddress"), "10.16.1.10");
    EXPECT_EQ(text(&form, "txtSubNetMask"), "255.255.255.0");
    EXPECT_EQ(text(&form, "txtRadioDomain"), "0");
    EXPECT_EQ(text(&form, "txtInactSec"), "5");
    EXPECT_EQ(text(&form, "txtInactMin"), "0");
}

// A stored value that matches none of a list's entries is shown as text rather than dropped.
TEST_F(Forms, StoredValueOutsideTheEntriesStaysShown) {
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[cprogram]\nPowerSaveMode=SLEEPY\nSubNetMask=255.255.255.128\n");
    Form2 form(*m_context);
    EXPECT_EQ(text(&form, "cmbPowerSaveMode"), "SLEEPY");
    EXPECT_EQ(text(&form, "txtSubNetMask"), "255.255.255.128");
}

// With no saved defaults, Default Settings empties every field, including the IP address that the
// first load filled. It also resets the rate option and the driver box.
TEST_F(Forms, DefaultSettingsOnEmptyDefaultsClearEveryFieldIncludingTheIPAddress) {
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[cprogram]\nSSID=plant\nDriver=1\nAutoRate=True\n");
    {
        Form2 form(*m_context);
        ASSERT_TRUE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
        click(&form, "cmdDefault");
        for (const FieldDef& field : kCiscoFields) {
            // The rate lists are OFF again (manual rate) and LEAP/WM OFF with the box cleared.
            const bool off = std::string(field.control).starts_with("cmbLeap") ||
                             std::string(field.control).starts_with("cmbWorldMode");
            EXPECT_EQ(text(&form, field.control), off ? "OFF" : "") << field.control;
        }
        EXPECT_TRUE(child<QRadioButton>(&form, "optManualDataRate")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
    }
    Form1 form(*m_context);
    click(&form, "cmdDefault");
    for (const FieldDef& field : kProximFields)
        EXPECT_EQ(text(&form, field.control), "") << field.control;
}

// A right click stores the current fields in [cdefault] for Form2 or [Default] for Form1. Empty
// fields are stored too, the box as Driver=1 and the option as AutoRate=True. Comm is not among
// them.
TEST_F(Forms, RightClickSavesTheDefaultsAndLeftClickLoadsThem) {
    Form2 form(*m_context);
    setText(&form, "txtSSID", "plant-4");
    setText(&form, "txtIPAddress", "");
    child<QCheckBox>(&form, "chkLeapWM")->click();
    click(&form, "optAutoDataRate");
    rightClick(&form, "cmdDefault");
    EXPECT_EQ(ini("cdefault", "SSID"), "plant-4");
    EXPECT_EQ(ini("cdefault", "IPAddress"), "");
    EXPECT_EQ(ini("cdefault", "Driver"), "1");
    EXPECT_EQ(ini("cdefault", "AutoRate"), "True");
    EXPECT_EQ(ini("cdefault", "Comm"), "<none>");

    setText(&form, "txtSSID", "other");
    child<QCheckBox>(&form, "chkLeapWM")->click();
    click(&form, "optManualDataRate");
    // A left click loads those values back, the box and the rate option included.
    click(&form, "cmdDefault");
    EXPECT_EQ(text(&form, "txtSSID"), "plant-4");
    EXPECT_TRUE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(&form, "optAutoDataRate")->isChecked());

    Form1 proxim(*m_context);
    setText(&proxim, "txtRadioDomain", "11");
    rightClick(&proxim, "cmdDefault");
    EXPECT_EQ(ini("Default", "RadioDomain"), "11");
    // The file holds "[default]" in lower case while the lookup uses "Default", so section names
    // are read without regard to case.
    EXPECT_NE(settingsText().find("[default]"), std::string::npos);
}

// A Driver default that is not a number clears the box instead of leaving it as it was.
TEST_F(Forms, DriverDefaultThatIsNoNumberClearsTheBox) {
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[cprogram]\nDriver=1\n[cdefault]\nDriver=yes\n");
    Form2 form(*m_context);
    ASSERT_TRUE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
    click(&form, "cmdDefault");
    EXPECT_FALSE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
}

// The automatic rate sets all four rate lists to OFF and disables their frames. Going back to
// manual enables the frames again and leaves the lists at OFF.
TEST_F(Forms, AutomaticRateGreysTheRatesOutAndSetsThemOff) {
    Form2 form(*m_context);
    for (const char* rate : {"txtDataRate1", "txtDataRate2", "txtDataRate3", "txtDataRate4"})
        setText(&form, rate, "ON");
    click(&form, "optAutoDataRate");
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(text(&form, ("txtDataRate" + n).c_str()), "OFF");
        EXPECT_FALSE(child<QWidget>(&form, ("frmDataRate" + n).c_str())->isEnabled());
    }
    click(&form, "optManualDataRate");
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(text(&form, ("txtDataRate" + n).c_str()), "OFF");
        EXPECT_TRUE(child<QWidget>(&form, ("frmDataRate" + n).c_str())->isEnabled());
    }
}

// Closing with the box ticked stores Driver=1, and the next window ticks it again and shows the
// saved LEAP value. Unticking sets LEAP back to OFF and disables World Mode.
TEST_F(Forms, LeapWorldModeBoxIsTickedAgainAfterReopening) {
    {
        Form2 form(*m_context);
        auto* box = child<QCheckBox>(&form, "chkLeapWM");
        box->click();
        EXPECT_TRUE(child<QWidget>(&form, "cmbLeap")->isEnabled());
        setText(&form, "cmbLeap", "ON");
        // Unload saves the window and returns true only when no field is refused.
        ASSERT_TRUE(form.Unload());
    }
    EXPECT_EQ(ini("cprogram", "Driver"), "1");
    Form2 form(*m_context);
    EXPECT_TRUE(child<QCheckBox>(&form, "chkLeapWM")->isChecked());
    EXPECT_EQ(text(&form, "cmbLeap"), "ON");
    child<QCheckBox>(&form, "chkLeapWM")->click();
    EXPECT_EQ(text(&form, "cmbLeap"), "OFF");
    EXPECT_FALSE(child<QWidget>(&form, "frmWorldMode")->isEnabled());
}

// Ticking "Driver Supports LEAP/WM" enables the LEAP and World Mode lists, and Tab goes on
// to them from the box, although they stand before it on the form.
TEST_F(Forms, TabAfterTickingLeapWmReachesTheListsItEnabled) {
    // Driver=0 leaves the box unticked, so the test's click is the one that enables the lists.
    testsupport::writeFile(m_dir / "netsetup.ini", "[cprogram]\nDriver=0\n");
    Form2 form(*m_context);
    // The window must be shown and active so that focus and key presses behave as they do for a
    // user.
    form.show();
    ASSERT_TRUE(testsupport::activate(&form));
    auto* box = child<QCheckBox>(&form, "chkLeapWM");
    ASSERT_FALSE(box->isChecked());
    testsupport::click(box);
    ASSERT_TRUE(box->isChecked());
    ASSERT_EQ(QApplication::focusWidget(), box);
    std::vector<std::string> stops;
    for (int tab = 0; tab < 2; ++tab) {
        testsupport::pressKey(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // Focus on an editable list lands on its inner line edit, so the loop climbs to the list
        // itself to compare names.
        while (now && !qobject_cast<QComboBox*>(now) && now->parentWidget() &&
               qobject_cast<QComboBox*>(now->parentWidget()))
            now = now->parentWidget();
        stops.push_back(now ? now->objectName().toStdString() : "");
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"cmbLeap", "cmbWorldMode"}));
}

// Closing writes this window's fields to [cprogram] but keeps keys it does not own, such as Comm,
// and adds no Editor key.
TEST_F(Forms, ClosingWritesTheWindowSectionAndKeepsDriverAsRead) {
    testsupport::writeFile(m_dir / "netsetup.ini", "[cprogram]\nComm=keep me\n");
    {
        Form2 form(*m_context);
        setText(&form, "txtNodeName", "VX-12");
        click(&form, "optAutoDataRate");
        ASSERT_TRUE(form.Unload());
    }
    EXPECT_EQ(ini("cprogram", "NodeName"), "VX-12");
    EXPECT_EQ(ini("cprogram", "AutoRate"), "True");
    EXPECT_EQ(ini("cprogram", "Driver"), "");  // never clicked: what was read
    EXPECT_EQ(ini("cprogram", "Comm"), "keep me");
    EXPECT_EQ(ini("cprogram", "Editor"), "<none>");
}

// Same rules as IncrementIP: a text ending in a dot is left as it is.
TEST_F(Forms, IncrementIPRaisesTheLastNumber) {
    Form1 form(*m_context);
    setText(&form, "txtIPAddress", "10.16.1.9");
    click(&form, "cmdIncIP");
    EXPECT_EQ(text(&form, "txtIPAddress"), "10.16.1.10");
    setText(&form, "txtIPAddress", "10.16.1.");
    click(&form, "cmdIncIP");
    EXPECT_EQ(text(&form, "txtIPAddress"), "10.16.1.");
}

// A few Quick Help texts are compared word for word, and every frame, option and button must have
// some text.
TEST_F(Forms, QuickHelpShowsTheControlsTextWordForWord) {
    const Captions cisco = {
        {"cmdIncIP", "Click on this button to increment the IP address."},
        {"cmdDefault",
         "Click on this button to use default settings.  Right click on this button to save "
         "current setting as default."},
        {"cmdVNet",
         "Click on this button to view the CSCPKT.INI file.  Right click on this button to "
         "view the CSCPKT.INI template file."},
        {"cmdVPCTCP",
         "Click on this button to view the PCTCP.INI file.  Right click on this button to view "
         "the PCTCP.INI template file."},
        {"cmdExit", "Click this button to exit the Veltrix RF TCP/IP configuration program."},
        {"frmLeap",
         "Turns LEAP (Cisco's version of Extensible Authentication Protocol) on or off."},
        {"frmWorldMode",
         "Allows the adapter to automatically inherit channel configuration and output power "
         "properties from the access point to which it associates."},
    };
    Form2 form(*m_context);
    for (const auto& [name, help] : cisco) EXPECT_EQ(hover(&form, name), help) << name;
    // Every frame, option, box and button has a text of its own kind.
    for (const FieldDef& field : kCiscoFields)
        EXPECT_FALSE(hover(&form, field.frame).isEmpty()) << field.frame;
    for (const auto& [name, caption] : kCiscoButtons)
        EXPECT_FALSE(hover(&form, name).isEmpty()) << name;
    // The listen-time help ends in a worked example after a blank line. The decay help ends in a
    // slightly different form, and each ending is checked exactly as written.
    const QString listen = hover(&form, "frmListenTime");
    EXPECT_TRUE(
        listen.endsWith("\n\nEXAMPLE: FastListenTime = 100, ListenTime = 2000, "
                        "ListenDecay = 2, then assuming no traffic the listen times "
                        "would be 100, 100, 200, 200, 400, 400, 800, 800, 1600, 1600, "
                        "2000, 2000, 2000, 2000, ... (values in kusec)"))
        << listen.toStdString();
    EXPECT_TRUE(hover(&form, "frmListenDecay").endsWith("2000, ...(values in kusec)"));
    // Leaving a control or entering one without a text leaves the text.
    hover(&form, "cmdIncIP");
    // txtSSID has no help of its own, so the Increment IP text stays shown.
    EXPECT_EQ(hover(&form, "txtSSID"), "Click on this button to increment the IP address.");

    Form1 proxim(*m_context);
    EXPECT_EQ(hover(&proxim, "cmdVNet"),
              "Click on this button to view the NET.CFG file.  Right click on this button to "
              "view the NET.CFG template file.");
    EXPECT_EQ(hover(&proxim, "cmdIncIP"), "Click on this button to increment the IP address.");
    for (const FieldDef& field : kProximFields)
        EXPECT_FALSE(hover(&proxim, field.frame).isEmpty()) << field.frame;
    for (const auto& [name, caption] : kProximButtons)
        EXPECT_FALSE(hover(&proxim, name).isEmpty()) << name;
}

// With -D, Transfer still writes both files, but it shows the command line as an information
// message instead of starting it. The viewer button still starts its program.
TEST_F(Forms, DebugModeShowsTheTransferCommandInsteadOfStartingIt) {
    makeContext({"-D"});
    Form2 form(*m_context);
    click(&form, "cmdXfer");
    EXPECT_TRUE(m_started.empty());
    ASSERT_EQ(m_messages.size(), 1u);
    const std::string dir = m_dir.path().string();
    EXPECT_EQ(m_messages[0].text, dir + "/sendra " + dir + "/cscpkt.ini " + dir + "/PCTCP.INI");
    EXPECT_EQ(m_messages[0].kind, netsetup::MessageKind::Information);
    EXPECT_TRUE(fs::exists(m_dir / "cscpkt.ini"));
    EXPECT_TRUE(fs::exists(m_dir / "PCTCP.INI"));

    // The viewer still starts in debug mode.
    click(&form, "cmdVPCTCP");
    EXPECT_EQ(m_started.size(), 1u);
}

// "/debug" is not one of the debug spellings, so Transfer starts the sender with Form1's files,
// NET.CFG and PCTCP.INI.
TEST_F(Forms, SlashDebugIsNoDebugSwitch) {
    makeContext({"/debug"});
    Form1 form(*m_context);
    click(&form, "cmdXfer");
    EXPECT_TRUE(m_messages.empty());
    const std::string dir = m_dir.path().string();
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0],
              (std::vector<std::string>{dir + "/sendra", dir + "/NET.CFG", dir + "/PCTCP.INI"}));
}

// Transfer Stack takes Comm and RFStack from the [Program] section. It splits Comm and appends the
// installer path as one argument.
TEST_F(Forms, TransferStackStartsTheCommSettingWithTheInstallerPath) {
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[Program]\nComm=\"/opt/my tools/sender\" -c2\n"
                           "RFStack=/home/u/rf stack/STACKINS.EXE\n");
    Form1 form(*m_context);
    click(&form, "butStackins");
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0], (std::vector<std::string>{"/opt/my tools/sender", "-c2",
                                                      "/home/u/rf stack/STACKINS.EXE"}));
    EXPECT_FALSE(fs::exists(m_dir / "NET.CFG"));  // the stack needs no configuration files
}

// A right click on a view button opens that button's template without writing the output. A left
// click first writes the output from the current fields, then opens it.
TEST_F(Forms, ViewLeftClickWritesRightClickOpensTheTemplate) {
    testsupport::writeFile(m_dir / "netsetup.ini", "[cprogram]\nEditor=mousepad -q\n");
    Form2 form(*m_context);
    rightClick(&form, "cmdVNet");
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0],
              (std::vector<std::string>{"mousepad", "-q", (m_dir / "cscpkt.tpl").string()}));
    EXPECT_FALSE(fs::exists(m_dir / "cscpkt.ini"));

    rightClick(&form, "cmdVPCTCP");
    EXPECT_EQ(m_started.back().back(), (m_dir / "PCTCP.TPL").string());
    EXPECT_FALSE(fs::exists(m_dir / "PCTCP.INI"));

    setText(&form, "txtSSID", "seen");
    click(&form, "cmdVNet");
    EXPECT_EQ(m_started.back().back(), (m_dir / "cscpkt.ini").string());
    EXPECT_NE(file("cscpkt.ini").find(" SSID=\"seen\""), std::string::npos);
    EXPECT_TRUE(m_messages.empty());
}

// Every start fails with FileNotFound here. The configured viewer is tried first, then xdg-open on
// the same file, and one message is shown after both fail.
TEST_F(Forms, MissingViewerFallsBackToTheDesktopViewerThenSaysSo) {
    testsupport::writeFile(m_dir / "netsetup.ini", "[Program]\nEditor=/no/such/viewer\n");
    m_context->startProgram = [this](const std::vector<std::string>& argv) {
        m_started.push_back(argv);
        return platform::SpawnResult{platform::err::FileNotFound, -1, -1};
    };
    Form1 form(*m_context);
    rightClick(&form, "cmdVNet");
    ASSERT_EQ(m_started.size(), 2u);
    EXPECT_EQ(m_started[1], (std::vector<std::string>{"xdg-open", (m_dir / "NET.TPL").string()}));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("viewer could not be started"), std::string::npos);
}

// Each bad value stops Transfer before any file is written or program started: one message quoting
// the field's caption, and the field keeps the bad text.
TEST_F(Forms, BadIPAddressStopsTransferBeforeAnythingIsWritten) {
    Form2 form(*m_context);
    struct Case {
        const char* field;
        const char* value;
        const char* caption;
    };
    for (const Case& c :
         {Case{"txtIPAddress", "10.16.1.256", "IP Address"}, Case{"txtIPAddress", "", "IP Address"},
          Case{"txtSubNetMask", "255.255.0", "Subnet Mask"}, Case{"txtRouter", "gateway", "Router"},
          Case{"txtDNS", "10.1.1.1.1", "Domain Name Server (DNS)"}}) {
        // A fresh context per case, so each window reads from a new one.
        makeContext({});
        Form2 window(*m_context);
        // Cleared after the window is built, so only Transfer's message counts.
        m_messages.clear();
        setText(&window, c.field, c.value);
        click(&window, "cmdXfer");
        ASSERT_EQ(m_messages.size(), 1u) << c.field;
        EXPECT_NE(m_messages[0].text.find(std::string("\"") + c.caption + "\""), std::string::npos)
            << m_messages[0].text;
        EXPECT_EQ(text(&window, c.field), c.value);
        // m_started is never cleared, so this also holds for every earlier case.
        EXPECT_TRUE(m_started.empty());
        EXPECT_FALSE(fs::exists(m_dir / "cscpkt.ini"));
        EXPECT_FALSE(fs::exists(m_dir / "PCTCP.INI"));
    }
}

// Three refusals, each keeping the typed text and the settings file unwritten. A quote in a quoted
// field blocks View, a line break blocks closing, and a character outside Latin-1 blocks saving
// defaults.
TEST_F(Forms, TextThatWouldBreakAFileIsRefusedAndKept) {
    Form2 form(*m_context);
    setText(&form, "txtSSID", "my \"net\"");
    click(&form, "cmdVNet");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("\"SSID\""), std::string::npos) << m_messages[0].text;
    EXPECT_TRUE(m_started.empty());
    EXPECT_FALSE(fs::exists(m_dir / "cscpkt.ini"));

    m_messages.clear();
    setText(&form, "txtSSID", "ok");
    setText(&form, "cmbPowerSaveMode", "PSP\r\n[Evil]");
    EXPECT_FALSE(form.Unload());  // the window stays, with what was typed
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("\"Power Save Mode\""), std::string::npos);
    EXPECT_EQ(text(&form, "cmbPowerSaveMode"), "PSP\r\n[Evil]");
    EXPECT_FALSE(fs::exists(m_dir / "netsetup.ini"));

    m_messages.clear();
    // The snowman has no Latin-1 byte, so it cannot be written to the files.
    setText(&form, "cmbPowerSaveMode", QString::fromUtf8("PSP \u2603"));
    rightClick(&form, "cmdDefault");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("\"Power Save Mode\""), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "netsetup.ini"));
}

// Text typed into an editable list stays as typed, even when it is the start of an entry or
// matches one in another case. Transfer writes it, and closing stores it.
TEST_F(Forms, ListsKeepWhatIsTypedEvenAPrefixOfAnEntry) {
    struct Case {
        bool cisco;
        const char* control;
        const char* typed;
        Qt::Key moveOn;
        const char* file;  // what Transfer writes
        std::string line;
        const char* key;  // and what closing the window stores
    };
    const std::string pad(32, ' ');
    const Case cases[] = {
        {false, "txtInactMin", "3", Qt::Key_Tab, "NET.CFG", "InactivityMinutes=3\r\n", "InactMin"},
        {false, "txtInactSec", "2", Qt::Key_Tab, "NET.CFG", "InactivitySeconds=2\r\n", "InactSec"},
        {false, "txtInactSec", "12", Qt::Key_Tab, "NET.CFG", "InactivitySeconds=12\r\n",
         "InactSec"},
        {false, "txtRadioDomain", "1", Qt::Key_Return, "NET.CFG", "Domain=1\r\n", "RadioDomain"},
        {true, "cmbPowerSaveMode", "P", Qt::Key_Tab, "cscpkt.ini",
         " PowerSaveMode=\"P\"" + pad + "\r\n", "PowerSaveMode"},
        {true, "cmbNetwork", "O", Qt::Key_Tab, "cscpkt.ini", " Infrastructure=\"O\"" + pad + "\r\n",
         "Infrastructure"},
        {true, "cmbWEPMode", "WEP", Qt::Key_Tab, "cscpkt.ini", " AuthType=\"WEP\"" + pad + "\r\n",
         "AuthType"},
        // Enter does not trade the text for the entry that matches it in another case.
        {true, "cmbSleepForDTIM", "on", Qt::Key_Return, "cscpkt.ini",
         " SleepForDTIM=\"on\"" + pad + "\r\n", "SleepForDtim"},
    };
    for (const Case& c : cases) {
        // Removed in each case, so the window starts from defaults and the stored key comes only
        // from this close.
        fs::remove(m_dir / "netsetup.ini");
        std::unique_ptr<netsetup::ConfiguratorForm> form;
        if (c.cisco)
            form = std::make_unique<Form2>(*m_context);
        else
            form = std::make_unique<Form1>(*m_context);
        form->show();
        // The window must be exposed before real key events reach it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        typeInto(form.get(), c.control, c.typed, c.moveOn);
        EXPECT_EQ(text(form.get(), c.control), c.typed) << c.control;
        clickButton(form.get(), "cmdXfer");
        EXPECT_TRUE(m_messages.empty()) << (m_messages.empty() ? "" : m_messages[0].text);
        EXPECT_NE(file(c.file).find(c.line), std::string::npos) << c.control << "\n"
                                                                << file(c.file);
        ASSERT_TRUE(form->Unload());
        // Form2 stores under [cprogram] and Form1 under [Program]; some keys differ from the
        // control names, such as SleepForDtim.
        EXPECT_EQ(ini(c.cisco ? "cprogram" : "Program", c.key), c.typed) << c.control;
    }

    // A mask typed short stays short, and is refused as a mask instead of being completed.
    Form1 form(*m_context);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    typeInto(&form, "txtSubNetMask", "255.255.0");
    EXPECT_EQ(text(&form, "txtSubNetMask"), "255.255.0");
    clickButton(&form, "cmdXfer");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("Subnet Mask"), std::string::npos) << m_messages[0].text;
}

// A stored text longer than the line edit's limit is shown and written whole; the limit applies
// only to typing.
TEST_F(Forms, StoredTextLongerThanTypingAllowsComesBackWhole) {
    const std::string node(20, 'n');
    const std::string ssid = "ssid-of-forty-characters-is-longer-than-32";
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[cprogram]\nNodeName=" + node + "\nSSID=" + ssid + "\n");
    {
        Form2 form(*m_context);
        EXPECT_EQ(text(&form, "txtNodeName").toStdString(), node);
        EXPECT_EQ(text(&form, "txtSSID").toStdString(), ssid);
        click(&form, "cmdVNet");
        EXPECT_NE(file("cscpkt.ini").find(" NodeName=\"" + node + "\""), std::string::npos);
        ASSERT_TRUE(form.Unload());
    }
    EXPECT_EQ(ini("cprogram", "NodeName"), node);
    EXPECT_EQ(ini("cprogram", "SSID"), ssid);

    // Typing is still limited: a new name stops at 16, and the long one can only shrink.
    Form2 form(*m_context);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* edit = child<QLineEdit>(&form, "txtNodeName");
    QTest::mouseClick(edit, Qt::LeftButton);
    // End and Backspace shorten the 20-character name to 19. The typed "xy" is dropped because 19
    // is still over the limit of 16.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "xy");
    EXPECT_EQ(edit->text().toStdString(), std::string(19, 'n'));
    typeInto(&form, "txtNodeName", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(text(&form, "txtNodeName"), "abcdefghijklmnop");
}

// A Latin-1 character is written as its single byte, 0xF6 here, and read back as the same
// character.
TEST_F(Forms, Latin1TextReachesTheFilesAsSingleBytes) {
    Form1 form(*m_context);
    setText(&form, "txtUser", QString::fromUtf8("J\u00f6rg"));
    click(&form, "cmdXfer");
    EXPECT_NE(file("PCTCP.INI").find("User=J\xF6rg\r\n"), std::string::npos);
    ASSERT_TRUE(form.Unload());
    Form1 again(*m_context);
    EXPECT_EQ(text(&again, "txtUser"), QString::fromUtf8("J\u00f6rg"));
}

// The window opens centred on its screen, within one pixel. Closing saves Form1Left and Form1Top
// in twips.
TEST_F(Forms, PositionIsSavedInTwipsAndRestored) {
    QPoint centred;
    {
        Form1 form(*m_context);
        const QRect screen = form.screen()->geometry();
        centred = form.pos();
        EXPECT_NEAR(centred.x(), screen.width() / 2 - form.width() / 2, 1);
        EXPECT_NEAR(centred.y(), screen.height() / 2 - form.height() / 2, 1);
        form.move(40, 60);
        form.resize(form.width() + 20, form.height() + 10);
        ASSERT_TRUE(form.Unload());
    }
    // Twips per pixel are 1440 divided by the logical vertical DPI: at 96 DPI that is 15, so 40
    // pixels are stored as 600 in FormatSingle's form.
    const double twips = 1440.0 / QApplication::primaryScreen()->logicalDotsPerInchY();
    EXPECT_EQ(ini("Position", "Form1Left"), netsetup::FormatSingle(static_cast<float>(40 * twips)));
    EXPECT_EQ(ini("Position", "Form1Top"), netsetup::FormatSingle(static_cast<float>(60 * twips)));
    Form1 again(*m_context);
    EXPECT_EQ(again.pos(), QPoint(40, 60));
    // Form2 was never opened, so it has no saved position.
    EXPECT_EQ(ini("Position", "Form2Top"), "<none>");
}

// NetSetupApp opens Form2 first. Each switch saves the window being left before the other reads
// the file, so a value typed in one window is seen again after returning. Exit saves too, then
// emits finished.
TEST_F(Forms, SwitchingSavesOneWindowBeforeTheOtherReadsAndExitSavesToo) {
    netsetup::NetSetupApp app(*m_context);
    bool finished = false;
    QObject::connect(&app, &netsetup::NetSetupApp::finished, [&] { finished = true; });
    app.Start();
    QWidget* cisco = app.currentForm();
    ASSERT_EQ(cisco->objectName(), "Form2");
    setText(cisco, "txtIPAddress", "10.16.1.77");
    click(cisco, "cmdProxim");
    QWidget* proxim = app.currentForm();
    ASSERT_EQ(proxim->objectName(), "Form1");
    EXPECT_EQ(ini("cprogram", "IPAddress"), "10.16.1.77");
    setText(proxim, "txtInactSec", "30");
    click(proxim, "cmdCisco");
    EXPECT_EQ(ini("Program", "InactSec"), "30");
    ASSERT_EQ(app.currentForm()->objectName(), "Form2");
    EXPECT_EQ(text(app.currentForm(), "txtIPAddress"), "10.16.1.77");
    setText(app.currentForm(), "txtSSID", "last");
    click(app.currentForm(), "cmdExit");
    EXPECT_TRUE(finished);
    EXPECT_EQ(ini("cprogram", "SSID"), "last");
}

// Pictures for the documentation: set NETSETUP_SCREENSHOT_DIR to write them.
TEST_F(Forms, Screenshots) {
    const char* dir = std::getenv("NETSETUP_SCREENSHOT_DIR");
    // Skipped unless NETSETUP_SCREENSHOT_DIR names a folder.
    if (!dir) GTEST_SKIP() << "NETSETUP_SCREENSHOT_DIR not set";
    testsupport::writeFile(m_dir / "netsetup.ini",
                           "[cprogram]\nInfrastructure=ON\nSSID=plant-4\nNodeName=VX7-0012\n"
                           "PowerSaveMode=FASTPSP\nMaxPowerSaveMode=OFF\nFragThreshold=2312\n"
                           "RTSThreshold=2312\nSleepForDtim=OFF\nListenTime=2000\n"
                           "ListenDecay=2\nFastListenTime=100\nFastListenDelay=200\n"
                           "AuthType=OPEN\nLEAP=OFF\nWorldMode=ON\nAutoRate=True\nDriver=1\n"
                           "Router=10.16.0.1\nDNS=10.16.0.2\nUser=service\nHostName=vx7-0012\n"
                           "Domain=plant4.example\n"
                           "[Program]\nRadioDomain=3\nInactSec=5\nInactMin=0\n");
    Form2 cisco(*m_context);
    cisco.show();
    // Hovering fills the Quick Help box, so each picture shows a help text.
    hover(&cisco, "chkLeapWM");
    EXPECT_TRUE(cisco.grab().save(QDir(dir).filePath("netsetup-cisco.png")));
    Form1 proxim(*m_context);
    proxim.show();
    hover(&proxim, "frameInactSec");
    EXPECT_TRUE(proxim.grab().save(QDir(dir).filePath("netsetup-proxim.png")));
}

}  // namespace
}  // namespace netsetuptest
