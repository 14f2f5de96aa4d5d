/*
 * Converts in two passes: the first counts the bytes from 0x80 up, the second, skipped when there
 * are none, expands each into two.
 */
#include "receiver/latin1.h"

#include <algorithm>

namespace trevanqo::receiver {

void assign_latin1_as_utf8(std::string& out, std::string_view latin1) {
    // Where char is signed, the comparison without the cast would never hold.
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const std::size_t extra = static_cast<std::size_t>(std::count_if(latin1.begin(), latin1.end(), high));
    if (extra == 0) {  // NMEA text is ASCII: the common case
        out.assign(latin1);
        return;
    }
    // From here `latin1` must not be a view into `out`.
    out.clear();
    out.reserve(latin1.size() + extra);
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

}  // namespace trevanqo::receiver
