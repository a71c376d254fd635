/*
 * Answers a window's control help from constant tables. The Cisco window (Form2) reads one table.
 * The Proxim window (Form1) reads its own short table first, then a list that maps its control
 * names onto Cisco entries whose text it shares. Every text is a string literal with static
 * storage, so the returned views stay valid for the whole program and nothing is copied. Each call
 * scans the tables from the start; nothing is built or cached.
 */
#include "netsetup/QuickHelp.h"

#include <utility>

namespace netsetup {

namespace {

// Joined into three Cisco texts by literal concatenation. The numbers follow the rule those texts
// describe: with ListenDecay 2, each listen time is used for two cycles before it doubles, from
// FastListenTime 100 through 200, 400, 800 and 1600. The next doubling, 3200, is above ListenTime,
// so 2000 holds from then on.
#define LISTEN_EXAMPLE                                                                       \
    "EXAMPLE: FastListenTime = 100, ListenTime = 2000, ListenDecay = 2, then assuming no "   \
    "traffic the listen times would be 100, 100, 200, 200, 400, 400, 800, 800, 1600, 1600, " \
    "2000, 2000, 2000, 2000, ..."

// One control's help: the control's object name and the text shown for it, both views into
// literals.
struct Entry {
    // Compared exactly, case included, with the name the window passes in.
    std::string_view control;
    // May contain "\n\n", which separates a description from its example.
    std::string_view text;
};

// Texts of the Cisco window, and of the TCP/IP controls under their Cisco names.
constexpr Entry kCisco[] = {
    {"frmNetwork",
     "Infrastructure Mode ON connects the terminal to a wired network through an access "
     "point.  OFF sets up an ad hoc (peer to peer) network between wireless devices."},
    {"frmSSID",
     "The SSID (Service Set Identifier) names the wireless network: up to 32 characters, "
     "case sensitive.  Left blank, the terminal associates with any access point that allows "
     "broadcast SSIDs.  All devices of one network need the same SSID.  The factory default "
     "is tsunami."},
    {"frmNodeName",
     "A logical name for this client, shown in the access point's list of connected devices: "
     "up to 16 characters.  It should be unique."},
    {"frmPowerSaveMode",
     "CAM (Constantly Awake Mode) keeps the radio on all the time.  PSP (Power Save Polling) "
     "lets the access point buffer messages while the radio sleeps; the radio wakes and polls "
     "for them.  FASTPSP switches between the two by the amount of traffic."},
    {"frmMaxPowerSaveMode",
     "Tells the radio card that the terminal's processor will not access it, so that the card "
     "can power down its interface to the terminal."},
    {"frmFragThreshold",
     "Fragmentation threshold: packets longer than this are sent in fragments.  Range 256 to "
     "2312, default 2312."},
    {"frmRTSThreshold",
     "RTS threshold: packets longer than this are sent with an RTS/CTS exchange first.  Range "
     "0 to 2312, default 2312.  See IEEE 802.11."},
    {"frmDataRate1",
     "The 1 Mbps data rate.  The lowest rate reaches farthest but carries the least data."},
    {"frmDataRate2",
     "The 2 Mbps data rate.  A lower rate reaches farther; a higher rate carries more data "
     "over a shorter range."},
    {"frmDataRate3",
     "The 5.5 Mbps data rate.  A lower rate reaches farther; a higher rate carries more data "
     "over a shorter range."},
    {"frmDataRate4",
     "The 11 Mbps data rate.  The highest rate carries the most data but has the shortest "
     "range."},
    {"frmSleepForDTIM",
     "OFF: in PSP or FASTPSP mode the radio wakes for every DTIM (Delivery Traffic Indication "
     "Message).  ON: the radio wakes only as ListenTime says, and may miss broadcast and "
     "multicast traffic."},
    {"frmListenTime",
     "The longest time, in kusec (1 kusec = .001024 second), that the radio sleeps before it "
     "wakes for DTIM frames: at most 5 seconds, rounded to the access point's beacon "
     "interval.\n\n" LISTEN_EXAMPLE " (values in kusec)"},
    {"frmListenDecay",
     "The number of cycles spent at the current listen time before it doubles, starting from "
     "FastListenTime and up to ListenTime.\n\n" LISTEN_EXAMPLE "(values in kusec)"},
    {"frmFastListenTime",
     "The listen time used right after something was received, in kusec; not above "
     "ListenTime.\n\n" LISTEN_EXAMPLE " (values in kusec)"},
    {"frmFastListenDelay",
     "How long the radio waits after a transmit before power saving resumes, in kusec.  Not "
     "used in Fast-PSP mode."},
    {"frmWEPMode",
     "OPEN turns WEP (Wired Equivalent Privacy) off.  WEPSHARED authenticates with a "
     "shared-key query.  WEPOPEN lets any device authenticate."},
    {"frmLeap", "Turns LEAP (Cisco's version of Extensible Authentication Protocol) on or off."},
    {"frmWorldMode",
     "Allows the adapter to automatically inherit channel configuration and output power "
     "properties from the access point to which it associates."},
    {"optManualDataRate",
     "Manual data rate, for ad hoc networks: the rates switched ON below are used.  The rates "
     "must match those of the other devices and access points."},
    {"optAutoDataRate",
     "Automatic data rate, for infrastructure networks: 11 Mbps, falling back to lower rates "
     "when needed.  The rates must match those of the access points."},
    {"chkLeapWM",
     "Untick this box when the 5100 Cisco radio packet driver on the terminal is older than "
     "revision 2.05: such a driver fails to load when LEAP or WorldMode keywords are present.  "
     "Unticking comments them out of cscpkt.ini."},
    {"frmIPAddress",
     "The unique IP address of this terminal's network interface, as set by the network "
     "administrator."},
    {"frmSubnetMask",
     "The subnet mask tells how much of the 32-bit IP address is the network and subnet part "
     "and how much the host part."},
    {"frmRouter", "The IP address of the default IP router.  It may be left out on a single LAN."},
    {"frmDNS", "The IP address of a domain name server, which turns host names into IP addresses."},
    {"frmUser",
     "A short user name, used as the default by FTP, remote shell and remote copy, nntp, "
     "pcmail, pop2, pop3 and rlogin."},
    {"frmHostName",
     "The host name of this terminal: the first part of its fully qualified domain name."},
    {"frmDomain",
     "The domain name: the second part of the terminal's fully qualified domain name."},
    {"frmSerialNumber",
     "Needed only by the serialized edition of the terminal's TCP/IP stack (the retail PCTCP "
     "stack), not by the stack that comes pre-installed."},
    {"frmAuthenticationKey",
     "Needed only by the serialized edition of the terminal's TCP/IP stack (the retail PCTCP "
     "stack), not by the stack that comes pre-installed."},
    {"cmdDefault",
     "Click on this button to use default settings.  Right click on this button to save "
     "current setting as default."},
    {"cmdIncIP", "Click on this button to increment the IP address."},
    {"cmdVNet",
     "Click on this button to view the CSCPKT.INI file.  Right click on this button to view "
     "the CSCPKT.INI template file."},
    {"cmdVPCTCP",
     "Click on this button to view the PCTCP.INI file.  Right click on this button to view "
     "the PCTCP.INI template file."},
    {"cmdXfer",
     "Click on this button to transfer the two configuration files to the terminal.  On the "
     "terminal they must go to the C:\\RF directory."},
    {"butStackins",
     "Click on this button to transfer the TCP/IP kernel to the terminal.  Then run "
     "STACKCSC.EXE -D on the terminal and transfer the configuration files again."},
    {"cmdProxim",
     "Click on this button to close this configurator and open the one for the Proxim radio "
     "card."},
    {"cmdExit", "Click this button to exit the Veltrix RF TCP/IP configuration program."},
};

// The Proxim window's own texts; the TCP/IP frames carry other names there.
constexpr Entry kProxim[] = {
    {"Frame1",
     "All devices and access points of the network need the same radio domain: a number "
     "from 0 to 15, default 0."},
    {"frameInactMin",
     "The radio sleeps after this much time without traffic.  The minutes and seconds are "
     "added and rounded to the nearest second."},
    {"frameInactSec",
     "The radio sleeps after this much time without traffic.  The minutes and seconds are "
     "added and rounded to the nearest second."},
    {"cmdVNet",
     "Click on this button to view the NET.CFG file.  Right click on this button to view the "
     "NET.CFG template file."},
    {"butStackins",
     "Click on this button to transfer the TCP/IP kernel to the terminal.  Then run "
     "STACKINS.EXE -D on the terminal and transfer the configuration files again."},
    {"cmdCisco",
     "Click on this button to close this configurator and open the one for the Cisco radio "
     "card."},
};

// Proxim control name -> the Cisco control with the same text.
constexpr std::pair<std::string_view, std::string_view> kProximAliases[] = {
    {"Frame2", "frmIPAddress"},    {"Frame3", "frmSubnetMask"},
    {"Frame4", "frmRouter"},       {"Frame5", "frmDNS"},
    {"Frame6", "frmSerialNumber"}, {"Frame7", "frmAuthenticationKey"},
    {"frameUser", "frmUser"},      {"frameUserName", "frmHostName"},
    {"frameDomain", "frmDomain"},  {"cmdDefault", "cmdDefault"},
    {"cmdIncIP", "cmdIncIP"},      {"cmdVPCTCP", "cmdVPCTCP"},
    {"cmdXfer", "cmdXfer"},        {"cmdExit", "cmdExit"},
};

// Takes the array by reference so that N is deduced and the range-for sees every element; a
// pointer would lose the length.
template <std::size_t N>
std::string_view lookUp(const Entry (&table)[N], std::string_view control) {
    // A linear scan in which the first matching entry wins, so a name repeated within one table
    // would only ever show its first text.
    for (const Entry& entry : table)
        if (entry.control == control) return entry.text;
    // An empty view means the control has no help.
    return {};
}

}  // namespace

// For example, ("Form1", "cmdVNet") finds the NET.CFG text in the Proxim table before the alias
// list is consulted, while ("Form2", "cmdVNet") gets the CSCPKT.INI text. ("Form1", "Frame3") is
// found only through its alias to frmSubnetMask.
std::string_view QuickHelpText(std::string_view formName, std::string_view controlName) {
    // The Cisco window uses its own table alone and never the aliases, so Proxim names such as
    // Frame1 give nothing there.
    if (formName == "Form2") return lookUp(kCisco, controlName);
    // Any window name other than these two gives an empty view.
    if (formName != "Form1") return {};
    // A Proxim entry takes precedence over any alias of the same name. No Proxim text is empty, so
    // the loop below runs only for names missing from that table.
    if (auto text = lookUp(kProxim, controlName); !text.empty()) return text;
    // Pairs such as cmdDefault to cmdDefault are needed: the Proxim table lacks those buttons, so
    // without the pair the Proxim window would show no help for them.
    for (const auto& [proxim, cisco] : kProximAliases)
        if (proxim == controlName) return lookUp(kCisco, cisco);
    // Reached for Form1 names known to neither the table nor the alias list, such as frmLeap,
    // which only the Cisco window has.
    return {};
}

}  // namespace netsetup
