// Building NMEA lines for the feeds: a sentence from its body (the text
// between "$" and "*"), with or without its checksum suffix.
#pragma once

#include <string>
#include <string_view>

#include "receiver/nmea_checksum.h"

namespace trevanqo::robustness {

// "$" + body + "*" + the two upper-case hexadecimal digits of its XOR.
inline std::string with_checksum(std::string_view body) {
    constexpr char HEX[] = "0123456789ABCDEF";
    const std::uint8_t sum = receiver::nmea_xor(body);
    std::string sentence = "$";
    sentence.append(body);
    sentence += '*';
    sentence += HEX[sum >> 4];
    sentence += HEX[sum & 0xF];
    return sentence;
}

inline std::string without_checksum(std::string_view body) { return '$' + std::string(body); }

// The sentence as a line: ended by CR LF.
inline std::string line(std::string_view sentence) { return std::string(sentence) + "\r\n"; }

}  // namespace trevanqo::robustness
