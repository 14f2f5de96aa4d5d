#include "receiver/four_decimal.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace trevanqo::receiver {

std::string four_decimal_text(float value, const platform::LocaleFacts& locale) {
    if (!std::isfinite(value)) {
        char buf[16];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        return std::string(buf, end);
    }
    char buf[64];
    const double magnitude = std::fabs(static_cast<double>(value));
    const auto end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 4).ptr;
    const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    const std::size_t point = digits.find('.');
    const std::string_view integer = digits.substr(0, point);
    const std::string_view fraction = digits.substr(point + 1);

    std::string text;
    text.reserve(digits.size() + 8);
    if (value < 0) text.push_back('-');
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) text += locale.grouping_separator;
        text.push_back(integer[i]);
    }
    text += locale.decimal_separator;
    text += fraction;
    return text;
}

}  // namespace trevanqo::receiver
