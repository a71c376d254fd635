/*
 * Stores the port name under m_nameMutex, computing FirstToken before locking, and hands readers a
 * copy taken under the same lock.
 */
#include "sendra/serial/CommDialogHelper.h"

#include "sendra/serial/PortName.h"

namespace sendra {

void CCommDialogHelper::SetPortName(const std::string& name) {
    std::string token = FirstToken(name);
    std::lock_guard lock(m_nameMutex);
    m_strPortName = std::move(token);
}

std::string CCommDialogHelper::GetPortName() const {
    std::lock_guard lock(m_nameMutex);
    return m_strPortName;
}

}  // namespace sendra
