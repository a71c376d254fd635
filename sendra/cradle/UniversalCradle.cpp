/*
 * Searches for a Legacy Dockwell. When one answers, handshake is enabled and the Legacy set-up
 * runs from the rate it was found at; otherwise only the port's rate is set, without CTS.
 */
#include "sendra/cradle/UniversalCradle.h"

#include "sendra/cradle/CradleLink.h"

namespace sendra {

CUniversalCradle::CUniversalCradle(CCradleLink& link, int kind) : CLegacyCradle(link, kind) {
    m_bHandshake = false;
}

XferResult CUniversalCradle::ConfigureCradle(int baud, int startBaud) {
    int found = startBaud;
    m_bFound = SearchLegacy(found);
    m_bHandshake = m_bFound;
    if (m_bFound) return CLegacyCradle::ConfigureCradle(baud, found);
    return m_link.SetBaudAndCts(baud, false) ? result::OK : m_link.GetLastError();
}

}  // namespace sendra
