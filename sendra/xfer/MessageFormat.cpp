/*
 * Expands message-format strings. It walks the format once, copying text, turning "%%" and "%n"
 * into "%" and a line break, and replacing "%N" with argument N. An optional "!conv!" directive is
 * rebuilt as a 64-bit printf format by convert, and printfString runs snprintf twice to size the
 * output and then fill it.
 */
#include "sendra/xfer/MessageFormat.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

namespace sendra {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

template <typename T>
std::string printfString(const std::string& format, T value) {
    // The first call only measures. A negative result (an encoding error) or an empty output both
    // give "".
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    // The size passed includes one extra byte for the terminator std::string already keeps after
    // its characters.
    std::snprintf(out.data(), out.size() + 1, format.c_str(), value);
    return out;
}

// Formats one argument with a printf conversion such as "d", "08X" or "s"; nothing when the
// conversion is not one for the argument's kind. Length modifiers are ignored: numbers are
// always 64-bit.
std::optional<std::string> convert(std::string_view directive, const MessageArg& arg) {
    if (directive.empty()) return std::nullopt;
    std::string format = "%";
    // Flags, width and precision are copied and length letters are dropped. For example, "08X"
    // becomes "%08" and then "%08llX"; any other letter rejects the directive.
    for (char c : directive.substr(0, directive.size() - 1)) {
        if (isDigit(c) || c == '-' || c == '+' || c == ' ' || c == '#' || c == '.')
            format += c;
        else if (c != 'l' && c != 'h' && c != 'I' && c != 'L')
            return std::nullopt;
    }
    const char conversion = directive.back();
    if (const auto* text = std::get_if<std::string>(&arg.value())) {
        if (conversion != 's') return std::nullopt;
        return printfString(format + 's', text->c_str());
    }
    const long long number = std::get<std::int64_t>(arg.value());
    // 'c' takes an int, so the 64-bit number is narrowed first.
    if (conversion == 'c') return printfString(format + 'c', static_cast<int>(number));
    if (std::string_view("diuxXo").find(conversion) == std::string_view::npos) return std::nullopt;
    return printfString(format + "ll" + conversion, number);
}

std::string plain(const MessageArg& arg) {
    if (const auto* text = std::get_if<std::string>(&arg.value())) return *text;
    return std::to_string(std::get<std::int64_t>(arg.value()));
}

}  // namespace

std::string FormatString(std::string_view format, std::initializer_list<MessageArg> args) {
    const std::vector<MessageArg> list(args);
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // A lone '%' at the very end is copied as it stands.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = format[i + 1];
        if (next == '%' || next == 'n') {
            out += next == '%' ? '%' : '\n';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && j < i + 3 && isDigit(format[j])) ++j;
        const std::size_t number =
            j > i + 1 ? std::stoul(std::string(format.substr(i + 1, j - i - 1))) : 0;
        // "%0", "%x" or a number past the last argument copies just the '%', and scanning resumes
        // at the next character.
        if (number == 0 || number > list.size()) {
            out += c;
            ++i;
            continue;
        }
        const MessageArg& arg = list[number - 1];
        // Without a closing '!', the argument is inserted plainly and the "!..." text stays
        // literal.
        if (j < format.size() && format[j] == '!') {
            const std::size_t close = format.find('!', j + 1);
            if (close != std::string_view::npos) {
                if (auto s = convert(format.substr(j + 1, close - j - 1), arg)) {
                    out += *s;
                    i = close + 1;
                    continue;
                }
                // A conversion that does not fit is copied whole; for example, "%1!d!" with a text
                // argument stays "%1!d!".
                out += format.substr(i, close + 1 - i);
                i = close + 1;
                continue;
            }
        }
        out += plain(arg);
        i = j;
    }
    return out;
}

}  // namespace sendra
