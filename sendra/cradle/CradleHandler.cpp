/*
 * Runs the set-up steps that every cradle kind shares. Setup reopens the port only for a new name,
 * and Apply wraps the kind's ConfigureCradle between switching CTS flow off and checking that CTS
 * is on. The stored last-port name decides whether Setup reopens, and a failed open resets it so
 * that the next call opens again.
 */
#include "sendra/cradle/CradleHandler.h"

#include <algorithm>

#include "platform/PortPermission.h"
#include "sendra/cradle/CradleLink.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/PortName.h"
#include "sendra/xfer/ResultText.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {

CCradleHandler::CCradleHandler(CCradleLink& link, int kind) : m_link(link), m_nKind(kind) {}

CCradleHandler::~CCradleHandler() = default;

XferResult CCradleHandler::Setup(const std::string& name, int baud, int startBaud) {
    // On the port of the last set-up, only the rate and the cradle change; the port is not
    // reopened.
    if (name == m_strLastPort) return Apply(baud, startBaud);
    // Clears any earlier explanation before a new open is tried.
    SetSystemErrorDetail(result::OK, {});
    if (const SysError e = m_link.Open(name, baud, m_bHandshakeAtOpen)) {
        m_strLastPort = kBadPortName;
        ExplainOpenFailure(name, e);
        return e;
    }
    const XferResult r = Apply(baud, startBaud);
    // The name is stored even when Apply fails, because the port did open.
    m_strLastPort = name;
    return r;
}

void CCradleHandler::ExplainOpenFailure(const std::string& name, XferResult error) {
    // A port held by another program fails the same way; only a permission problem has a hint.
    if (error != platform::err::AccessDenied) return;
    const std::string hint = platform::portPermissionHint(DevicePath(name));
    if (hint.empty()) return;
    // One log line per line of the hint, so that each carries its level mark.
    for (std::size_t at = 0; at <= hint.size();) {
        // at may reach hint.size(), so a last line without a newline is still logged. For example,
        // "a\nb" logs "a" and then "b", while "a\n" logs "a" and then an empty line.
        const std::size_t end = std::min(hint.find('\n', at), hint.size());
        AppLog().LogLine(0, hint.substr(at, end - at));
        at = end + 1;
    }
    SetSystemErrorDetail(error, hint);
}

XferResult CCradleHandler::Apply(int baud, int startBaud) {
    if (m_bHandshake && !m_link.SetCtsHandshake(false)) {
        AppLog().LogNumber(3, "Change of CTS handshake failed: ", baud);
        m_link.ShowStatus(ids::IDS_CONNECTION_NOT_WORKING);
        return result::PORT_INIT_FAILED;
    }
    const XferResult r = ConfigureCradle(baud, startBaud);
    if (r == result::OK && m_bHandshake) {
        DWORD status = 0;
        if (!m_link.GetModemStatus(status) || !(status & MS_CTS_ON)) {
            AppLog().LogLine(3, "Cable broken? (CTS is off)");
            m_link.ShowStatus(ids::IDS_CONNECTION_NOT_WORKING);
            return result::CTS_BROKEN;
        }
    }
    return r;
}

}  // namespace sendra
