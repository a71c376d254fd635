#pragma once
// The Cisco window: the radio packet driver's settings and the TCP/IP settings; it writes
// "cscpkt.ini" and "PCTCP.INI".

#include "netsetup/ConfiguratorForm.h"

class QCheckBox;
class QRadioButton;

namespace netsetup {

class Form2 : public ConfiguratorForm {
    Q_OBJECT

public:
    // Builds the window and runs its opening steps.
    explicit Form2(NetSetupContext& context);

    void optAutoDataRate_Click();
    void optManualDataRate_Click();
    void chkLeapWM_Click();

protected:
    ValuesSection programSection() const override { return ValuesSection::CiscoProgram; }
    ValuesSection defaultSection() const override { return ValuesSection::CiscoDefault; }
    void applyLoadedValues(bool fromDefaults) override;
    void collectOptions(NetSetupValues& values) const override;
    std::vector<std::string> writeConfigFiles(const NetSetupValues& values) const override;
    const char* ownOutput() const override;
    const char* ownTemplate() const override;

private:
    void setLeapWorldModeEnabled(bool enabled);

    QComboBox* m_dataRate[4] = {};
    QWidget* m_dataRateFrame[4] = {};
    QWidget* m_leapFrame = nullptr;
    QWidget* m_worldModeFrame = nullptr;
    QComboBox* m_leap = nullptr;
    QComboBox* m_worldMode = nullptr;
    QRadioButton* m_autoRate = nullptr;
    QRadioButton* m_manualRate = nullptr;
    QCheckBox* m_leapWM = nullptr;
};

}  // namespace netsetup
