#include "receiver/four_decimal.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace trevanqo::receiver {

std::string four_decimal_text(float value, const automation::LocaleFacts& locale) {
    if (!std::isfinite(value)) {
        char buf[16];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        return std::string(buf, end);
    }
    // A Single has 24 significant bits and 10000 needs 14, so the scaled
    // value is exact in a double, and so is its rounding: a tie (n + k/32
    // with k odd is one) goes away from zero, as number formats round.
    const double ten_thousandths = std::round(std::fabs(static_cast<double>(value)) * 10000.0);
    char buf[64] = "0000";  // leading zeros for values below 1
    char* const first = buf + 4;
    const auto end = std::to_chars(first, buf + sizeof buf, ten_thousandths, std::chars_format::fixed, 0).ptr;
    const std::size_t written = static_cast<std::size_t>(end - first);
    const std::string_view all_digits = written > 4 ? std::string_view(first, written) : std::string_view(end - 5, 5);
    const std::string_view integer = all_digits.substr(0, all_digits.size() - 4);
    const std::string_view fraction = all_digits.substr(all_digits.size() - 4);

    std::string text;
    text.reserve(all_digits.size() + 8);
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
