#include "sendra/serial/CommDialogHelper.h"

#include "sendra/serial/PortName.h"

namespace sendra {

void CCommDialogHelper::SetPortName(const std::string& name) {
    m_strPortName = FirstToken(name);
}

}  // namespace sendra
