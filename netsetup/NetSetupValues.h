#pragma once
// The program-wide settings variables: one text per key of the settings file, shared by
// both windows (the IP and TCP/IP values are the same variables on the Cisco and the Proxim
// window). The windows also use this struct to hand their fields' current texts to the
// generators. All texts are 8-bit strings as they go into the files.

#include <array>
#include <string>

namespace netsetup {

struct NetSetupValues {
    // Cisco radio card.
    std::string infrastructure;
    std::string ssid;
    std::string nodeName;
    std::string powerSaveMode;
    std::string maxPowerSaveMode;
    std::string fragThreshold;
    std::string rtsThreshold;
    std::array<std::string, 4> dataRate;  // 1, 2, 5.5 and 11 Mbps
    std::string sleepForDtim;
    std::string listenTime;
    std::string listenDecay;
    std::string fastListenTime;
    std::string fastListenDelay;
    std::string authType;
    std::string leap;
    std::string worldMode;
    std::string autoRate;  // "True" when the automatic data rate is selected
    std::string driver;    // "1" when the packet driver knows LEAP and WorldMode

    // Proxim radio card.
    std::string radioDomain;
    std::string inactSec;
    std::string inactMin;

    // TCP/IP stack, both cards.
    std::string ipAddress;
    std::string subNetMask;
    std::string router;
    std::string dns;
    std::string user;
    std::string hostName;
    std::string domain;
    std::string serialNumber;
    std::string authenticationKey;

    // Set by hand in the settings file only.
    std::string comm;
    std::string editor;
    std::string rfStack;
};

}  // namespace netsetup
