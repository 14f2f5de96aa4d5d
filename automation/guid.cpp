/*
 * Converts identifiers to and from text, where the fourth and fifth groups of digits both come
 * from data4, two bytes and then six.
 */
#include "automation/guid.h"

#include <cctype>
#include <charconv>
#include <type_traits>

namespace trevanqo::automation {

std::string Guid::to_string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "{";
    auto hex = [&](std::uint64_t value, int width) {
        // Takes the highest digit first and keeps leading zeros: 0x1A with width 4 uses shifts 12,
        // 8, 4 and 0 and gives "001A".
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    };
    hex(data1, 8);
    out += '-';
    hex(data2, 4);
    out += '-';
    hex(data3, 4);
    out += '-';
    hex(data4[0], 2);
    hex(data4[1], 2);
    out += '-';
    for (int i = 2; i < 8; ++i) hex(data4[i], 2);
    out += '}';
    return out;
}

std::optional<Guid> Guid::parse(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    // Fixing the length and the dashes first keeps each field read inside the text; the last one
    // starts at 34 and ends at 36.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    auto field = [&](std::size_t at, std::size_t width, auto& out) {
        if (width == 0) return false;
        for (std::size_t i = at; i < at + width; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        std::uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + width, value, 16);
        if (ec != std::errc() || ptr != text.data() + at + width) return false;
        // The width given for each field matches its type, two digits to a byte, so narrowing
        // drops no bits.
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        return true;
    };
    Guid g;
    if (!field(0, 8, g.data1) || !field(9, 4, g.data2) || !field(14, 4, g.data3)) return std::nullopt;
    if (!field(19, 2, g.data4[0]) || !field(21, 2, g.data4[1])) return std::nullopt;
    for (int i = 0; i < 6; ++i)
        if (!field(24 + 2 * i, 2, g.data4[2 + i])) return std::nullopt;
    return g;
}

}  // namespace trevanqo::automation
