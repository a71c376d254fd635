/*
 * Turns the values from the windows into placeholder lists for three templates and writes the
 * filled files. Each placeholder function pairs placeholder names with values and an output form.
 * WriteCiscoFiles and WriteProximFiles fill their card's template and then the shared TCP/IP
 * template. Each failure message is collected instead of stopping, so one bad template does not
 * keep the other file from being written.
 */
#include "netsetup/ConfigFiles.h"

namespace netsetup {

namespace {

// An always-active placeholder with no switch key.
Placeholder make(const char* name, const std::string& value, OutputForm form) {
    return Placeholder{name, value, form, {}, true};
}

// Like make, but with a key and an active flag; the flag is how the data-rate, LEAP and WorldMode
// lines are switched on or off.
Placeholder switched(const char* name, const std::string& value, OutputForm form, const char* key,
                     bool active) {
    return Placeholder{name, value, form, key, active};
}

void fill(const NetSetupPaths& paths, const char* templateName, const char* outputName,
          const std::vector<Placeholder>& placeholders, std::vector<std::string>& problems) {
    // FillTemplateFile returns a message only on failure; the message is kept and the caller still
    // goes on to the next file.
    if (auto problem = FillTemplateFile(paths.templateFile(templateName),
                                        paths.outputFile(outputName), placeholders))
        problems.push_back(*problem);
}

}  // namespace

std::vector<Placeholder> CiscoPlaceholders(const NetSetupValues& v) {
    using F = OutputForm;
    // The LEAP and WorldMode keywords stop drivers that do not know them from loading, so
    // both lines are commented out unless the driver is said to support them.
    const bool leapWorldMode = v.driver == "1";
    std::vector<Placeholder> list = {
        make("%Infrastructure%", v.infrastructure, F::Quoted),
        make("%SSID%", v.ssid, F::Quoted),
        make("%NodeName%", v.nodeName, F::NodeName),
        make("%PowerSaveMode%", v.powerSaveMode, F::Quoted),
        make("%MaxPowerSaveMode%", v.maxPowerSaveMode, F::Quoted),
        make("%FragThreshold%", v.fragThreshold, F::PlainPadded),
        make("%RTSThreshold%", v.rtsThreshold, F::PlainPadded),
    };
    // Each data-rate line gets its fixed code and the shared rate key, and it is active only when
    // the window's field reads exactly "ON"; "on" or "" switches it off.
    const char* rateNames[4] = {"%DataRate1%", "%DataRate2%", "%DataRate3%", "%DataRate4%"};
    for (std::size_t i = 0; i < 4; ++i)
        list.push_back(
            switched(rateNames[i], kRateCodes[i], F::RateLine, kRateKey, v.dataRate[i] == "ON"));
    // The initializer-list elements are const, so each p is a copy that is then moved in;
    // appending here places the data-rate entries between the threshold and listen entries.
    for (Placeholder p : {
             make("%SleepForDTIM%", v.sleepForDtim, F::Quoted),
             make("%ListenTime%", v.listenTime, F::PlainPadded),
             make("%ListenDecay%", v.listenDecay, F::PlainPadded),
             make("%FastListenTime%", v.fastListenTime, F::PlainPadded),
             make("%FastListenDelay%", v.fastListenDelay, F::PlainPadded),
             make("%AuthType%", v.authType, F::Quoted),
             switched("%LEAP%", v.leap, F::SwitchedQuoted, "LEAP", leapWorldMode),
             switched("%WorldMode%", v.worldMode, F::SwitchedQuoted, "WorldMode", leapWorldMode),
         })
        list.push_back(std::move(p));
    return list;
}

std::vector<Placeholder> TcpIpPlaceholders(const NetSetupValues& v) {
    using F = OutputForm;
    // All nine TCP/IP entries use the Plain form and are always active.
    return {
        make("%IPADDRESS%", v.ipAddress, F::Plain),
        make("%SUBNETMASK%", v.subNetMask, F::Plain),
        make("%DNS%", v.dns, F::Plain),
        make("%USER%", v.user, F::Plain),
        make("%HOSTNAME%", v.hostName, F::Plain),
        make("%DOMAIN%", v.domain, F::Plain),
        make("%ROUTER%", v.router, F::Plain),
        make("%SERIALNUMBER%", v.serialNumber, F::Plain),
        make("%AUTHENTICATIONKEY%", v.authenticationKey, F::Plain),
    };
}

std::vector<Placeholder> ProximPlaceholders(const NetSetupValues& v) {
    using F = OutputForm;
    // Only the radio domain and the two inactivity values are placed for a Proxim card.
    return {
        make("%RADIODOMAIN%", v.radioDomain, F::Plain),
        make("%INACTIVITYSEC%", v.inactSec, F::Plain),
        make("%INACTIVITYMIN%", v.inactMin, F::Plain),
    };
}

std::vector<std::string> WriteCiscoFiles(const NetSetupPaths& paths, const NetSetupValues& v) {
    std::vector<std::string> problems;
    // The card file is filled before the TCP/IP file, so the problems come back in that order.
    fill(paths, kCiscoTemplate, kCiscoOutput, CiscoPlaceholders(v), problems);
    fill(paths, kTcpIpTemplate, kTcpIpOutput, TcpIpPlaceholders(v), problems);
    return problems;
}

std::vector<std::string> WriteProximFiles(const NetSetupPaths& paths, const NetSetupValues& v) {
    std::vector<std::string> problems;
    // The Proxim writer follows the same order: its card template first, then the shared TCP/IP
    // template.
    fill(paths, kProximTemplate, kProximOutput, ProximPlaceholders(v), problems);
    fill(paths, kTcpIpTemplate, kTcpIpOutput, TcpIpPlaceholders(v), problems);
    return problems;
}

}  // namespace netsetup
