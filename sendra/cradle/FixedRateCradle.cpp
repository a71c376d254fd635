/*
 * Configures a pass-through cradle by setting only the port's rate. Handshake starts off, and a
 * failed setting returns the link's last error.
 */
#include "sendra/cradle/FixedRateCradle.h"

#include "sendra/cradle/CradleLink.h"

namespace sendra {

CFixedRateCradle::CFixedRateCradle(CCradleLink& link, int kind) : CCradleHandler(link, kind) {
    m_bHandshake = false;
}

XferResult CFixedRateCradle::ConfigureCradle(int baud, int) {
    return m_link.SetBaudAndCts(baud, m_bHandshake) ? result::OK : m_link.GetLastError();
}

}  // namespace sendra
