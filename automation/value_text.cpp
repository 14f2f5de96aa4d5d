// PLACEHOLDER: US-only forms until the locale-aware implementation lands.
#include "automation/value_text.h"

#include <charconv>
#include <cmath>

#include "automation/error.h"

namespace trevanqo::automation {

std::string text_of_long(std::int32_t value) { return std::to_string(value); }
std::string text_of_single(float value, const LocaleFacts&) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
std::string text_of_double(double value, const LocaleFacts&) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
std::string text_of_date(Date value, const LocaleFacts& l) { return text_of_double(value, l); }
std::string text_of_boolean(bool value) { return value ? "True" : "False"; }
std::string text_of(const Variant& v, const LocaleFacts& l) {
    switch (v.type()) {
        case VarType::Empty: return "";
        case VarType::I2: return text_of_long(v.i2());
        case VarType::I4: return text_of_long(v.i4());
        case VarType::R4: return text_of_single(v.r4(), l);
        case VarType::R8: return text_of_double(v.r8(), l);
        case VarType::Date: return text_of_date(v.date_value(), l);
        case VarType::Bool: return text_of_boolean(v.boolean());
        case VarType::String: return v.string();
        default: throw Error::type_mismatch();
    }
}
std::optional<double> parse_locale_number(std::string_view text, const LocaleFacts&) {
    double x = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return x;
}

}  // namespace trevanqo::automation
