// Numbers as text for the tools' output lines: one place for the
// number formatting that the event lines, the GPX track, the daemon's
// reports and the commands' own lines share. The append_ forms append to
// `out`, so that a caller printing many lines reuses one buffer; the
// write_ forms write at a cursor with room for the most they can write,
// for report writers that bound a whole line once instead of checking
// the room for each character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trevanqo::tools {

// The most characters write_integer and write_fixed write.
inline constexpr std::size_t INTEGER_TEXT_MAX = 20;
inline constexpr std::size_t FIXED_TEXT_MAX = 64;

// A Single in its shortest round-trip decimal form (35.03125, 12.3).
void append_shortest(std::string& out, float v);
// A whole number in decimal, with a leading '-' when negative.
void append_integer(std::string& out, std::int64_t v);
char* write_integer(char* at, std::int64_t v);
// The same for the small counts and angles that fill a report (0 to 999),
// inline; others as write_integer.
inline char* write_small_integer(char* at, std::int64_t v) {
    if (v < 0 || v > 999) return write_integer(at, v);
    if (v >= 100) *at++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *at++ = static_cast<char>('0' + v / 10 % 10);
    *at++ = static_cast<char>('0' + v % 10);
    return at;
}
// A Double with exactly `decimals` digits after the point,
// rounded to nearest from its exact binary value (35.0313 for 35.03125
// with 4; a tie to even, as printf rounds), never in exponent form, and
// without a sign when it rounds to zero. A value that needs more than
// FIXED_TEXT_MAX characters writes nothing rather than a truncated number.
void append_fixed(std::string& out, double v, int decimals);
char* write_fixed(char* at, double v, int decimals);

inline std::string shortest(float v) {
    std::string out;
    append_shortest(out, v);
    return out;
}
inline std::string fixed(double v, int decimals) {
    std::string out;
    append_fixed(out, v, decimals);
    return out;
}

}  // namespace trevanqo::tools
