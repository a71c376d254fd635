#include "netsetup/Form1.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "netsetup/ConfigFiles.h"

namespace netsetup {

namespace {

using V = NetSetupValues;

template <std::string V::*member>
std::string& var(V& values) {
    return values.*member;
}

QStringList numbers(std::initializer_list<int> list) {
    QStringList texts;
    for (int n : list) texts << QString::number(n);
    return texts;
}

}  // namespace

Form1::Form1(NetSetupContext& context) : ConfiguratorForm(context, "Form1") {
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    top->addLayout(grid);

    QStringList domains;
    for (int n = 0; n <= 15; ++n) domains << QString::number(n);
    addField(grid, 0, 0, "Frame1", "Radio Domain", makeList("txtRadioDomain", domains),
             var<&V::radioDomain>);
    addField(grid, 0, 1, "frameInactMin", "Inactivity Minutes",
             makeList("txtInactMin", numbers({0, 1, 2, 5, 10, 30, 60, 120})), var<&V::inactMin>);
    addField(grid, 0, 2, "frameInactSec", "Inactivity Seconds",
             makeList("txtInactSec", numbers({1, 5, 10, 15, 20, 25, 30, 60, 120})),
             var<&V::inactSec>);

    m_ipAddress = makeText("txtIPAddress");
    addField(grid, 1, 0, "Frame2", "IP Address", m_ipAddress, var<&V::ipAddress>);
    m_subNetMask = makeList("txtSubNetMask", {"255.255.255.0", "255.255.0.0", "255.0.0.0"});
    addField(grid, 1, 1, "Frame3", "Subnet Mask", m_subNetMask, var<&V::subNetMask>);
    m_router = makeText("txtRouter");
    addField(grid, 1, 2, "Frame4", "Router", m_router, var<&V::router>);
    m_dns = makeText("txtDNS");
    addField(grid, 2, 0, "Frame5", "Domain Name Server (DNS)", m_dns, var<&V::dns>);
    addField(grid, 2, 1, "frameUser", "User", makeText("txtUser"), var<&V::user>);
    addField(grid, 2, 2, "frameUserName", "Host Name", makeText("txtHostName"), var<&V::hostName>);
    addField(grid, 3, 0, "frameDomain", "Domain", makeText("txtDomain"), var<&V::domain>);
    addField(grid, 3, 1, "Frame6", "TCP/IP Serial Number", makeText("txtSerialNumber"),
             var<&V::serialNumber>);
    addField(grid, 3, 2, "Frame7", "TCP/IP Authentication Key", makeText("txtAuthenticationKey"),
             var<&V::authenticationKey>);

    top->addWidget(buildCommandArea("View NET.CFG", "cmdCisco", "Switch To Cisco Configurator"));
    adjustSize();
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
