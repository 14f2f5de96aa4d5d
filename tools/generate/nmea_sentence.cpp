/*
 * Builds a sentence as one growing string: the Sentence methods add a comma and then the field,
 * using the same append functions that other code calls on plain strings. finish() frames a copy
 * and leaves the body as it was.
 */
#include "tools/generate/nmea_sentence.h"

#include <charconv>
#include <cstdint>

namespace trevanqo::generate {

void append_integer(std::string& out, long long value, int width) {
    if (value < 0) out += '-';
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude a
    // long long cannot hold.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    for (auto n = end - digits; n < width; ++n) out += '0';
    out.append(digits, end);
}

void append_decimal(std::string& out, long long scaled, int decimals, int int_digits) {
    long long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    // The sign is written here because the whole part can lose it: -5 with one decimal has whole
    // part 0, yet must read "-0.5".
    if (scaled < 0) out += '-';
    const long long magnitude = scaled < 0 ? -scaled : scaled;
    append_integer(out, magnitude / unit, int_digits);
    if (decimals > 0) {
        out += '.';
        // Padding to the number of decimals keeps leading zeros: 1005 with two decimals is
        // "10.05", not "10.5".
        append_integer(out, magnitude % unit, decimals);
    }
}

std::string checksum_hex(std::string_view body) {
    std::uint8_t sum = 0;
    for (char c : body) sum ^= static_cast<std::uint8_t>(c);
    constexpr char hex[] = "0123456789ABCDEF";
    return {hex[sum >> 4], hex[sum & 0xF]};
}

Sentence::Sentence(std::string_view address) : body_(address) {}

Sentence& Sentence::next_field() {
    body_ += ',';
    return *this;
}

Sentence& Sentence::text(std::string_view field) {
    next_field();
    body_ += field;
    return *this;
}

Sentence& Sentence::integer(long long value, int width) {
    next_field();
    append_integer(body_, value, width);
    return *this;
}

Sentence& Sentence::decimal(long long scaled, int decimals, int int_digits) {
    next_field();
    append_decimal(body_, scaled, decimals, int_digits);
    return *this;
}

std::string Sentence::finish() const {
    std::string line;
    // Six characters beyond the body: "$", "*", two hex digits, CR and LF.
    line.reserve(body_.size() + 6);
    line += '$';
    line += body_;
    line += '*';
    line += checksum_hex(body_);
    line += "\r\n";
    return line;
}

}  // namespace trevanqo::generate
