// A small builder for NMEA 0183 sentences, as a receiver writes them.
//
// Numbers are written from integers scaled by a power of ten (speed in
// tenths of a knot, latitude in ten-thousandths of a minute), so every digit
// of the output is exact and the same on every machine; the text itself
// comes from std::to_chars. finish() adds the checksum ("*" and two
// upper-case hex digits, the XOR of the characters between "$" and "*")
// and the CR LF line end.
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::generate {

class Sentence {
public:
    explicit Sentence(std::string_view address);  // "GPRMC": talker and type

    Sentence& text(std::string_view field);
    Sentence& empty() { return text({}); }
    // `value` zero-padded to at least `width` digits ("07" for 7, width 2).
    Sentence& integer(long long value, int width = 1);
    // `scaled` / 10^decimals with `decimals` places and at least `int_digits`
    // digits before the point: decimal(224, 1, 3) is "022.4".
    Sentence& decimal(long long scaled, int decimals, int int_digits = 1);

    // The whole line: "$", the fields, "*HH", CR LF.
    std::string finish() const;

private:
    Sentence& next_field();
    std::string body_;  // from the address to the last field, no "$"
};

// Appends `value` zero-padded to `width` digits, a "-" before negatives.
void append_integer(std::string& out, long long value, int width = 1);
// Appends `scaled` / 10^decimals as in Sentence::decimal.
void append_decimal(std::string& out, long long scaled, int decimals, int int_digits = 1);

// The two upper-case hex digits of the XOR of `body` (the text between "$" and "*").
std::string checksum_hex(std::string_view body);

}  // namespace trevanqo::generate
