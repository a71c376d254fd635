/*
 * Keeps every message posted through the sink interface in a list guarded by a mutex, so a test
 * can read a copy of it from any thread.
 */
#pragma once
// A window stand-in that records every posted message.

#include <mutex>
#include <string>
#include <vector>

#include "sendra/serial/MessageSink.h"

namespace sendra::test {

class RecordingSink : public IMessageSink {
public:
    using IMessageSink::post;

    // Worker threads post while a test copies the list, so the push and the copy in messages()
    // take the same lock.
    void post(WindowMessage message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(message));
    }

    std::vector<WindowMessage> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
};

}  // namespace sendra::test
