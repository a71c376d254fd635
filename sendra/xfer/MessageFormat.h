#pragma once
// Fills the message-format strings of the string table: "%1" .. "%99" insert the
// arguments, a printf conversion between exclamation marks formats one ("%2!d!" inserts
// argument 2 in decimal), "%%" gives "%" and "%n" a line break. A number without its
// argument, or a conversion that does not fit the argument's kind, stays as written.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace sendra {

class MessageArg {
public:
    MessageArg(std::string_view text) : m_value(std::string(text)) {}
    MessageArg(const std::string& text) : m_value(text) {}
    MessageArg(const char* text) : m_value(std::string(text)) {}
    // Any integer (file lengths are 64-bit); characters and bools are not numbers here.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) MessageArg(T number)
        : m_value(static_cast<std::int64_t>(number)) {}

    const std::variant<std::string, std::int64_t>& value() const { return m_value; }

private:
    std::variant<std::string, std::int64_t> m_value;
};

std::string FormatString(std::string_view format, std::initializer_list<MessageArg> args);

}  // namespace sendra
