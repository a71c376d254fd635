#pragma once
// The Proxim window: the radio driver's settings and the TCP/IP settings; it writes
// "NET.CFG" and "PCTCP.INI".

#include "netsetup/ConfiguratorForm.h"

namespace netsetup {

class Form1 : public ConfiguratorForm {
    Q_OBJECT

public:
    // Builds the window and runs its opening steps.
    explicit Form1(NetSetupContext& context);

protected:
    ValuesSection programSection() const override { return ValuesSection::ProximProgram; }
    ValuesSection defaultSection() const override { return ValuesSection::ProximDefault; }
    std::vector<std::string> writeConfigFiles(const NetSetupValues& values) const override;
    const char* ownOutput() const override;
    const char* ownTemplate() const override;
};

}  // namespace netsetup
