// Text forms of values that do not depend on the runtime (Long, Boolean,
// the dispatch over a variant's type) and the reading of a number by the
// locale's separator. The Single, Double and Date forms are the runtime's:
// value_text_rules.cpp on Linux, win32/value_text.cpp on Windows.
#include "automation/value_text.h"

#include <charconv>
#include <system_error>

#include "automation/error.h"

namespace trevanqo::automation {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::string text_of_long(std::int32_t value) {
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return std::string(buf, end);
}

std::string text_of_boolean(bool value) { return value ? "True" : "False"; }

std::string text_of(const Variant& value, const LocaleFacts& locale) {
    switch (value.type()) {
        case VarType::Empty: return "";
        case VarType::I2: return text_of_long(value.i2());
        case VarType::I4: return text_of_long(value.i4());
        case VarType::R4: return text_of_single(value.r4(), locale);
        case VarType::R8: return text_of_double(value.r8(), locale);
        case VarType::Date: return text_of_date(value.date_value(), locale);
        case VarType::Bool: return text_of_boolean(value.boolean());
        case VarType::String: return value.string();
        case VarType::Null:
        case VarType::Object: break;
    }
    throw Error::type_mismatch();
}

std::optional<double> parse_locale_number(std::string_view text, const LocaleFacts& locale) {
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at])) ++at;
    std::size_t end = text.size();
    while (end > at && is_blank(text[end - 1])) --end;
    text = text.substr(at, end - at);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    // digits [separator digits], nothing else
    const std::size_t whole_end = skip_digits(text, 0);
    if (whole_end == 0) return std::nullopt;
    std::string number(text.substr(0, whole_end));
    std::size_t rest = whole_end;
    const std::string_view sep = locale.decimal_separator;
    if (rest < text.size()) {
        if (sep.empty() || text.substr(rest, sep.size()) != sep) return std::nullopt;
        const std::size_t fraction_at = rest + sep.size();
        const std::size_t fraction_end = skip_digits(text, fraction_at);
        if (fraction_end == fraction_at || fraction_end != text.size()) return std::nullopt;
        number += '.';
        number.append(text.substr(fraction_at, fraction_end - fraction_at));
    }

    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large is no number of ours; too small is zero.
        if (number.find_first_not_of("0.") < whole_end) return std::nullopt;
        value = 0;
    } else if (ec != std::errc() || ptr != number.data() + number.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace trevanqo::automation
