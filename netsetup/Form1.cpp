/*
 * Lays out the Proxim window as a four-by-three grid of framed fields above the shared command
 * area, then runs the opening steps. Files are generated by WriteProximFiles. With no options of
 * its own, the base class's empty applyLoadedValues and collectOptions apply. The frame names
 * given here are the ones Quick Help looks up on mouse-over.
 */
#include "netsetup/Form1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "netsetup/ConfigFiles.h"

namespace netsetup {

namespace {

using V = NetSetupValues;

// Builds list entries from numbers; the lists stay editable, so these are suggestions and any text
// may be typed.
QStringList numbers(std::initializer_list<int> list) {
    QStringList texts;
    for (int n : list) texts << QString::number(n);
    return texts;
}

}  // namespace

// No text field gets a typing limit here. m_ipAddress, m_subNetMask, m_router and m_dns must be
// set because the IP checks read them. Open runs last, once every field is registered and the
// Quick Help panel exists.
Form1::Form1(NetSetupContext& context) : ConfiguratorForm(context, "Form1") {
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    top->addLayout(grid);

    QStringList domains;
    // Entries 0 to 15, as text.
    for (int n = 0; n <= 15; ++n) domains << QString::number(n);
    addField(grid, 0, 0, "Frame1", "Radio Domain", makeList("txtRadioDomain", domains),
             field<&V::radioDomain>);
    addField(grid, 0, 1, "frameInactMin", "Inactivity Minutes",
             makeList("txtInactMin", numbers({0, 1, 2, 5, 10, 30, 60, 120})), field<&V::inactMin>);
    addField(grid, 0, 2, "frameInactSec", "Inactivity Seconds",
             makeList("txtInactSec", numbers({1, 5, 10, 15, 20, 25, 30, 60, 120})),
             field<&V::inactSec>);

    m_ipAddress = makeText("txtIPAddress");
    addField(grid, 1, 0, "Frame2", "IP Address", m_ipAddress, field<&V::ipAddress>);
    m_subNetMask = makeList("txtSubNetMask", {"255.255.255.0", "255.255.0.0", "255.0.0.0"});
    addField(grid, 1, 1, "Frame3", "Subnet Mask", m_subNetMask, field<&V::subNetMask>);
    m_router = makeText("txtRouter");
    addField(grid, 1, 2, "Frame4", "Router", m_router, field<&V::router>);
    m_dns = makeText("txtDNS");
    addField(grid, 2, 0, "Frame5", "Domain Name Server (DNS)", m_dns, field<&V::dns>);
    addField(grid, 2, 1, "frameUser", "User", makeText("txtUser"), field<&V::user>);
    addField(grid, 2, 2, "frameUserName", "Host Name", makeText("txtHostName"),
             field<&V::hostName>);
    addField(grid, 3, 0, "frameDomain", "Domain", makeText("txtDomain"), field<&V::domain>);
    addField(grid, 3, 1, "Frame6", "TCP/IP Serial Number", makeText("txtSerialNumber"),
             field<&V::serialNumber>);
    addField(grid, 3, 2, "Frame7", "TCP/IP Authentication Key", makeText("txtAuthenticationKey"),
             field<&V::authenticationKey>);

    top->addWidget(buildCommandArea("View NET.CFG", "cmdCisco", "Switch To Cisco Configurator"));
    adjustSize();
    // Reads this window's section and fills the fields just built.
    Open();
}

std::vector<std::string> Form1::writeConfigFiles(const NetSetupValues& values) const {
    return WriteProximFiles(m_context.paths, values);
}

const char* Form1::ownOutput() const {
    return kProximOutput;
}

const char* Form1::ownTemplate() const {
    return kProximTemplate;
}

}  // namespace netsetup
