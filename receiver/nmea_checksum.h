// The NMEA 0183 checksum of a framed sentence.
//
// A sentence may end with "*" and two hexadecimal digits (either case):
// the XOR of every character between its leading "$" and that "*". The
// receiver shows a sentence whose checksum does not match, but decodes
// nothing from it: such a sentence is line noise. A sentence without the
// suffix is taken as it is, since many receivers and simulators omit it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string_view>

namespace trevanqo::receiver {

enum class Checksum : std::uint8_t { Absent, Valid, Invalid };

constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The XOR of the characters of `text`. At run time eight characters at a
// time: XOR is bytewise, so the eight lanes of a word fold into one byte.
constexpr std::uint8_t nmea_xor(std::string_view text) {
    std::uint8_t sum = 0;
    std::size_t i = 0;
    if (!std::is_constant_evaluated()) {
        std::uint64_t lanes = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            lanes ^= word;
        }
        lanes ^= lanes >> 32;
        lanes ^= lanes >> 16;
        lanes ^= lanes >> 8;
        sum = static_cast<std::uint8_t>(lanes);
    }
    for (; i < text.size(); ++i) sum ^= static_cast<std::uint8_t>(text[i]);
    return sum;
}

struct ChecksumCheck {
    Checksum result = Checksum::Absent;
    std::uint8_t given = 0;     // the suffix's value, unless Absent
    std::uint8_t computed = 0;  // what the characters give, unless Absent
};

// `sentence` begins with its "$" and has no line end.
constexpr ChecksumCheck inspect_checksum(std::string_view sentence) {
    const std::size_t n = sentence.size();
    if (n < 4 || sentence[n - 3] != '*') return {};
    const int high = hex_digit_value(sentence[n - 2]);
    const int low = hex_digit_value(sentence[n - 1]);
    if (high < 0 || low < 0) return {};
    const std::uint8_t given = static_cast<std::uint8_t>(high * 16 + low);
    const std::uint8_t computed = nmea_xor(sentence.substr(1, n - 4));
    return {computed == given ? Checksum::Valid : Checksum::Invalid, given, computed};
}

constexpr Checksum check_sentence(std::string_view sentence) { return inspect_checksum(sentence).result; }

}  // namespace trevanqo::receiver
