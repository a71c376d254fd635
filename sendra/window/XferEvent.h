#pragma once
// A worker message travelling through the window's event queue.

#include <QEvent>

#include "sendra/serial/MessageSink.h"

namespace sendra {

class XferEvent : public QEvent {
public:
    static QEvent::Type TypeId() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit XferEvent(WindowMessage message) : QEvent(TypeId()), m_message(std::move(message)) {}
    const WindowMessage& Message() const { return m_message; }

private:
    WindowMessage m_message;
};

}  // namespace sendra
