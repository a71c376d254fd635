/*
 * Finds and retunes a Legacy Dockwell through its escape dialogue. ConfigureCradle runs
 * ConfigureLegacy up to twice. ConfigureLegacy searches through SearchLegacy, sends the rate
 * command, moves the port to the target rate and queries again. During the search and rate change
 * the port uses m_bHandshakeAtOpen for CTS, and m_bHandshake only once set-up has succeeded.
 */
#include "sendra/cradle/LegacyCradle.h"

#include <cctype>
#include <string>

#include "sendra/cradle/CradleKinds.h"
#include "sendra/cradle/CradleLink.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/log/LogText.h"
#include "sendra/log/Printf.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

namespace {

constexpr int kAttempts = 2;
constexpr int kFixedSwitchRate = 9600;

}  // namespace

CLegacyCradle::CLegacyCradle(CCradleLink& link, int kind) : CCradleHandler(link, kind) {
    m_bLegacyFamily = true;
}

void CLegacyCradle::EnterConfigMode() {
    // A stop request ends the dialogue before any byte is sent, and the purge keeps stale bytes
    // out of the read in Query.
    m_link.ThrowIfStopRequested();
    m_link.PurgeReceive();
    m_link.Delay(kGuardMs);
    m_link.SendWithDelay(kEscape, kByteMs);
    for (const char* c = kPrefix; *c; ++c)
        m_link.SendWithDelay(static_cast<std::uint8_t>(*c), kByteMs);
    m_link.Delay(kGuardMs);
}

void CLegacyCradle::SetCradleRate(int rate) {
    EnterConfigMode();
    m_link.SendWithDelay('B', kByteMs);
    m_link.SendWithDelay(static_cast<std::uint8_t>(LegacyRateCode(rate)), kByteMs);
}

bool CLegacyCradle::Query() {
    // Cleared first so the reply stays zero-terminated after a shorter read.
    m_reply.fill(0);
    EnterConfigMode();
    m_link.SendWithDelay('V', kByteMs);
    const DWORD n = m_link.Read(m_reply.data(), static_cast<DWORD>(kReplyMax));
    if (n > 0) AppLog().HexDump(m_reply.data(), n);
    // Example: the reply "V2.10" passes, since n is 5, the first byte is 'V' and the second a
    // digit.
    if (n >= 4 && m_reply[0] == 'V' && std::isdigit(static_cast<unsigned char>(m_reply[1]))) {
        AppLog().LogLine(4, "Legacy-Dockwell " + LogSafeText(m_reply.data()));
        return true;
    }
    // Four or more bytes that are not a version reply return without any log line; only short or
    // empty replies log that no Dockwell was found.
    if (n > 3) return false;
    if (n == 0) AppLog().LogLine(6, "Nothing received");
    AppLog().LogLine(4, "No Dockwell found");
    return false;
}

bool CLegacyCradle::QueryTwice() {
    return Query() || Query();
}

bool CLegacyCradle::SearchLegacy(int& rate) {
    if (QueryTwice()) return true;
    // rate stays untouched when no candidate answers, and a failed port change just moves on to
    // the next candidate.
    for (const int candidate : kLegacySearchRates) {
        m_link.ThrowIfStopRequested();
        m_link.ShowProgressText(std::to_string(candidate));
        AppLog().LogNumber(4, "Try Legacy-Dockwell at: ", candidate);
        if (m_link.SetBaudAndCts(candidate, m_bHandshakeAtOpen) && Query()) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

bool CLegacyCradle::CheckFixedSwitch() {
    if (!m_link.SetBaudAndCts(kFixedSwitchRate, m_bHandshakeAtOpen) || !Query()) return false;
    AppLog().LogLine(4, "Legacy-Dockwell config switch set to fixed");
    return true;
}

XferResult CLegacyCradle::ConfigureLegacy(int target, int start) {
    m_link.ShowStatus(ids::IDS_SEARCHING_DOCKWELL);
    AppLog().LogLine(3, "Search Legacy-Dockwell");
    int found = start;
    if (!SearchLegacy(found)) {
        m_link.ShowStatus(ids::IDS_DOCKWELL_NOT_FOUND);
        AppLog().LogLine(3, "Legacy-Dockwell not found");
        return result::DOCKWELL_NOT_FOUND;
    }
    m_link.ShowStatus(ids::IDS_FOUND_DOCKWELL);
    // found still equals start when the cradle answered at the current rate, so no rate command is
    // sent if that was already the target.
    if (found == target) {
        AppLog().LogNumber(3, "Found Legacy-Dockwell already at: ", target);
        return result::OK;
    }
    AppLog().LogNumber(3, "Found Legacy-Dockwell at: ", found);
    SetCradleRate(target);
    m_link.ShowStatus(ids::IDS_CONFIGURE_LEGACY);
    AppLog().LogNumber(3, "Set Legacy-Dockwell to: ", target);
    if (!m_link.SetBaudAndCts(target, m_bHandshakeAtOpen)) {
        AppLog().LogNumber(3, "Change of baudrate failed: ", target);
        return result::PORT_INIT_FAILED;
    }
    if (QueryTwice()) {
        AppLog().LogNumber(3, "Found Legacy-Dockwell at: ", target);
        return result::OK;
    }
    // The fixed-switch check applies only when the cradle was found at 9600; it sets the port back
    // to 9600 and queries once.
    if (found == kFixedSwitchRate && CheckFixedSwitch()) {
        m_link.EndProgress(0);
        return result::FIXED_CONFIGURATION;
    }
    m_link.ShowStatus(ids::IDS_DOCKWELL_LOST);
    AppLog().LogNumber(3, "Lost Legacy-Dockwell at: ", target);
    return result::DOCKWELL_LOST;
}

XferResult CLegacyCradle::ConfigureCradle(int baud, int startBaud) {
    XferResult r = result::OK;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        r = ConfigureLegacy(baud, startBaud);
        // Any result other than OK or the fixed switch repeats the whole search; after both
        // attempts fail, the last result is returned.
        if (r != result::OK && r != result::FIXED_CONFIGURATION) continue;
        if (!m_link.SetCtsHandshake(m_bHandshake)) {
            AppLog().LogNumber(3, "Change of CTS handshake failed: ", baud);
            return result::PORT_INIT_FAILED;
        }
        return r;
    }
    return r;
}

}  // namespace sendra
