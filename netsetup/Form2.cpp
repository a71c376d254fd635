/*
 * Lays out the Cisco window: radio settings in a wide grid (stretch 4) beside the TCP/IP fields
 * (stretch 2), above the shared command area. Fields written between double quotes are registered
 * as Quoted, so a quote typed into them is refused. The two data-rate buttons and the LEAP/WM box
 * are not fields. collectOptions turns them into autoRate "True"/"False" and driver "1"/"0", and
 * applyLoadedValues sets them back from the values after a read. Their click handlers enable or
 * disable the data-rate frames and the LEAP and World Mode frames, setting the affected lists to
 * "OFF" when disabling.
 */
#include "netsetup/Form2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "netsetup/ConfigFiles.h"

namespace netsetup {

namespace {

using V = NetSetupValues;
const QStringList kOnOff = {"ON", "OFF"};
const QStringList kSubnetMasks = {"255.255.255.0", "255.255.0.0", "255.0.0.0"};

// One accessor per array index, fixed at compile time, because a field needs a function that
// returns a reference to its own value.
template <std::size_t index>
std::string& rate(V& values) {
    return values.dataRate[index];
}

}  // namespace

Form2::Form2(NetSetupContext& context) : ConfiguratorForm(context, "Form2") {
    auto* top = new QVBoxLayout(this);
    auto* fields = new QHBoxLayout;
    top->addLayout(fields);

    auto* radio = new QGridLayout;
    fields->addLayout(radio, 4);
    const auto quoted = FieldKind::Quoted;
    addField(radio, 0, 0, "frmNetwork", "Infrastructure Mode", makeList("cmbNetwork", kOnOff),
             field<&V::infrastructure>, quoted);
    // SSID may be typed up to 32 characters and NodeName up to 16; longer stored values still load
    // whole.
    addField(radio, 0, 1, "frmSSID", "SSID", makeText("txtSSID", 32), field<&V::ssid>, quoted);
    addField(radio, 0, 2, "frmNodeName", "NodeName", makeText("txtNodeName", 16),
             field<&V::nodeName>, quoted);
    addField(radio, 0, 3, "frmPowerSaveMode", "Power Save Mode",
             makeList("cmbPowerSaveMode", {"PSP", "FASTPSP", "CAM"}), field<&V::powerSaveMode>,
             quoted);
    addField(radio, 1, 0, "frmMaxPowerSaveMode", "Max Power Save Mode",
             makeList("cmbMaxPowerSaveMode", kOnOff), field<&V::maxPowerSaveMode>, quoted);
    addField(radio, 1, 1, "frmFragThreshold", "Frag Threshold", makeText("txtFragThreshold"),
             field<&V::fragThreshold>);
    addField(radio, 1, 2, "frmRTSThreshold", "RTS Threshold", makeText("txtRTSThreshold"),
             field<&V::rtsThreshold>);
    addField(radio, 1, 3, "frmSleepForDTIM", "Sleep for DTIM", makeList("cmbSleepForDTIM", kOnOff),
             field<&V::sleepForDtim>, quoted);

    const char* rateFrames[4] = {"frmDataRate1", "frmDataRate2", "frmDataRate3", "frmDataRate4"};
    const char* rateLists[4] = {"txtDataRate1", "txtDataRate2", "txtDataRate3", "txtDataRate4"};
    const char* rateCaptions[4] = {"1 MbpsData Rate", "2 Mbps Data Rate", "5.5 Mbps Data Rate",
                                   "11 Mbps Data Rate"};
    // Plain function pointers, converted to the std::function that addField takes.
    std::string& (*rateVariables[4])(V&) = {rate<0>, rate<1>, rate<2>, rate<3>};
    // Lists and frames are kept so that the data-rate buttons can overwrite and disable them. The
    // rates are registered as Text, not Quoted.
    for (int i = 0; i < 4; ++i) {
        m_dataRate[i] = makeList(rateLists[i], kOnOff);
        m_dataRateFrame[i] =
            addField(radio, 2, i, rateFrames[i], rateCaptions[i], m_dataRate[i], rateVariables[i]);
    }

    addField(radio, 3, 0, "frmListenTime", "Listen Time", makeText("txtListenTime"),
             field<&V::listenTime>);
    addField(radio, 3, 1, "frmListenDecay", "Listen Decay", makeText("txtListenDecay"),
             field<&V::listenDecay>);
    addField(radio, 3, 2, "frmFastListenTime", "Fast Listen Time", makeText("txtFastListenTime"),
             field<&V::fastListenTime>);
    addField(radio, 3, 3, "frmFastListenDelay", "Fast Listen Delay", makeText("txtFastListenDelay"),
             field<&V::fastListenDelay>);
    addField(radio, 4, 0, "frmWEPMode", "WEP Mode",
             makeList("cmbWEPMode", {"OPEN", "WEPSHARED", "WEPOPEN"}), field<&V::authType>, quoted);
    m_leap = makeList("cmbLeap", kOnOff);
    m_leapFrame = addField(radio, 4, 1, "frmLeap", "LEAP", m_leap, field<&V::leap>, quoted);
    m_worldMode = makeList("cmbWorldMode", kOnOff);
    m_worldModeFrame = addField(radio, 4, 2, "frmWorldMode", "World Mode", m_worldMode,
                                field<&V::worldMode>, quoted);

    // These three widgets get help but are not registered as fields, so their state reaches the
    // values only through collectOptions.
    auto* options = new QVBoxLayout;
    m_autoRate = new QRadioButton("Auto Data rate");
    m_autoRate->setObjectName("optAutoDataRate");
    m_manualRate = new QRadioButton("Manual Data Rate");
    m_manualRate->setObjectName("optManualDataRate");
    m_leapWM = new QCheckBox("Driver Supports LEAP/WM");
    m_leapWM->setObjectName("chkLeapWM");
    for (QWidget* w : {static_cast<QWidget*>(m_autoRate), static_cast<QWidget*>(m_manualRate),
                       static_cast<QWidget*>(m_leapWM)}) {
        options->addWidget(w);
        attachHelp(w);
    }
    radio->addLayout(options, 4, 3);
    connect(m_autoRate, &QRadioButton::clicked, this, [this] { optAutoDataRate_Click(); });
    connect(m_manualRate, &QRadioButton::clicked, this, [this] { optManualDataRate_Click(); });
    connect(m_leapWM, &QCheckBox::clicked, this, [this] { chkLeapWM_Click(); });
    // The box opens the LEAP and World Mode lists to editing: Tab goes on to them from it,
    // although they stand before it on the form.
    setTabOrder(m_leapWM, m_leap);
    setTabOrder(m_leap, m_worldMode);

    auto* tcpip = new QGridLayout;
    fields->addLayout(tcpip, 2);
    m_ipAddress = makeText("txtIPAddress");
    addField(tcpip, 0, 0, "frmIPAddress", "IP Address", m_ipAddress, field<&V::ipAddress>);
    m_subNetMask = makeList("txtSubNetMask", kSubnetMasks);
    addField(tcpip, 0, 1, "frmSubnetMask", "Subnet Mask", m_subNetMask, field<&V::subNetMask>);
    m_router = makeText("txtRouter");
    addField(tcpip, 1, 0, "frmRouter", "Router", m_router, field<&V::router>);
    m_dns = makeText("txtDNS");
    addField(tcpip, 1, 1, "frmDNS", "Domain Name Server (DNS)", m_dns, field<&V::dns>);
    addField(tcpip, 2, 0, "frmUser", "User", makeText("txtUser"), field<&V::user>);
    addField(tcpip, 2, 1, "frmHostName", "Host Name", makeText("txtHostName"), field<&V::hostName>);
    addField(tcpip, 3, 0, "frmDomain", "Domain", makeText("txtDomain"), field<&V::domain>);
    addField(tcpip, 3, 1, "frmSerialNumber", "TCP/IP Serial Number", makeText("txtSerialNumber"),
             field<&V::serialNumber>);
    addField(tcpip, 4, 0, "frmAuthenticationKey", "TCP/IP Authentication Key",
             makeText("txtAuthenticationKey"), field<&V::authenticationKey>);

    top->addWidget(
        buildCommandArea("View CSCPKT.INI", "cmdProxim", "Switch To Proxim Configurator"));
    adjustSize();
    Open();
}

// Only the exact text "True" selects the automatic rate; anything else, empty included, selects
// manual. Choosing auto overwrites the four loaded rates with "OFF".
void Form2::applyLoadedValues(bool fromDefaults) {
    if (m_context.values.autoRate == "True") {
        m_autoRate->setChecked(true);
        optAutoDataRate_Click();
    } else {
        m_manualRate->setChecked(true);
        optManualDataRate_Click();
    }
    // On opening, the box follows driver == "1" exactly, and the shared driver value is not
    // touched.
    if (!fromDefaults) {
        setLeapWorldModeEnabled(m_context.values.driver == "1");
        return;
    }
    // A default that is empty or not a number clears the box rather than failing.
    m_leapWM->setChecked(ReadsAsOne(m_context.values.driver));
    // The click handler also writes driver into the shared values, which Unload then saves.
    chkLeapWM_Click();
}

// Disabling a frame also disables the list inside it.
void Form2::optAutoDataRate_Click() {
    for (int i = 0; i < 4; ++i) {
        m_dataRate[i]->setEditText("OFF");
        m_dataRateFrame[i]->setEnabled(false);
    }
}

// Re-enabling leaves the rates at whatever they hold, "OFF" after the automatic setting.
void Form2::optManualDataRate_Click() {
    for (QWidget* frame : m_dataRateFrame) frame->setEnabled(true);
}

// The shared driver value changes at once, before any save; Unload keeps it instead of what
// collectOptions reports.
void Form2::chkLeapWM_Click() {
    const bool ticked = m_leapWM->isChecked();
    m_context.values.driver = ticked ? "1" : "0";
    setLeapWorldModeEnabled(ticked);
}

// The box is set too, so that on opening it matches the value read. Enabling leaves the two lists'
// text as it is.
void Form2::setLeapWorldModeEnabled(bool enabled) {
    m_leapWM->setChecked(enabled);
    m_leapFrame->setEnabled(enabled);
    m_worldModeFrame->setEnabled(enabled);
    m_leap->setEnabled(enabled);
    m_worldMode->setEnabled(enabled);
    if (!enabled) {
        m_leap->setEditText("OFF");
        m_worldMode->setEditText("OFF");
    }
}

// Used by fieldValues, so the defaults saved and the files generated carry the current state of
// the buttons and the box.
void Form2::collectOptions(NetSetupValues& values) const {
    values.autoRate = m_autoRate->isChecked() ? "True" : "False";
    values.driver = m_leapWM->isChecked() ? "1" : "0";
}

std::vector<std::string> Form2::writeConfigFiles(const NetSetupValues& values) const {
    return WriteCiscoFiles(m_context.paths, values);
}

const char* Form2::ownOutput() const {
    return kCiscoOutput;
}

const char* Form2::ownTemplate() const {
    return kCiscoTemplate;
}

}  // namespace netsetup
