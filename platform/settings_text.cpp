/*
 * Turns a line settings text into typed fields, or refuses it as a whole. The text is first cut at
 * its commas into views of the caller's characters, then each view is checked and converted in
 * order. The first check that fails ends the parse with nullopt, so a half-filled result never
 * reaches the caller.
 */
#include "platform/settings_text.h"

#include <array>
#include <charconv>

namespace trevanqo::platform {

namespace {

// Splits at commas into exactly `N` fields, or fails.
template <std::size_t N>
bool split_fields(std::string_view text, std::array<std::string_view, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t comma = text.find(',');
        bool last = i + 1 == N;
        // A comma must follow each field but the last, so too few and too many fields both fail
        // here: with N = 4, "4800,N,8" has no comma left at i = 2, and "4800,N,8,1,0" still has
        // one at i = 3.
        if (last != (comma == std::string_view::npos)) return false;
        fields[i] = text.substr(0, comma);
        if (!last) text.remove_prefix(comma + 1);
    }
    return true;
}

bool parse_decimal(std::string_view field, int& value) {
    // Nine digits at most keep the value within 999999999, which fits a 32-bit int, so the
    // conversion below cannot overflow and its result needs no check. "0" passes, "04800" does
    // not.
    if (field.empty() || field.size() > 9 || (field.size() > 1 && field[0] == '0')) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    std::from_chars(field.data(), field.data() + field.size(), value);
    return true;
}

bool parse_parity(std::string_view field, Parity& parity) {
    if (field.size() != 1) return false;
    switch (field[0]) {
        case 'N': case 'n': parity = Parity::None; return true;
        case 'E': case 'e': parity = Parity::Even; return true;
        case 'O': case 'o': parity = Parity::Odd; return true;
        case 'M': case 'm': parity = Parity::Mark; return true;
        case 'S': case 's': parity = Parity::Space; return true;
        default: return false;
    }
}

}  // namespace

std::optional<SettingsFields> parse_settings_fields(std::string_view text) {
    std::array<std::string_view, 4> fields;
    if (!split_fields(text, fields)) return std::nullopt;

    SettingsFields settings;
    if (!parse_decimal(fields[0], settings.baud)) return std::nullopt;
    if (!parse_parity(fields[1], settings.parity)) return std::nullopt;
    if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return std::nullopt;
    settings.data_bits = fields[2][0] - '0';

    std::string_view stop = fields[3];
    if (stop == "1")
        settings.stop_bits = StopBits::One;
    else if (stop == "1.5")
        settings.stop_bits = StopBits::OneAndHalf;
    else if (stop == "2")
        settings.stop_bits = StopBits::Two;
    else
        return std::nullopt;
    return settings;
}

}  // namespace trevanqo::platform
