// Numbers as text for the tools' output lines: one place for the
// std::to_chars calls that the event lines, the GPX track, the daemon's
// reports and the commands' own lines share. Each appends to `out`, so that
// a caller printing many lines reuses one buffer.
#pragma once

#include <cstdint>
#include <string>

namespace trevanqo::tools {

// A Single in its shortest round-trip decimal form (35.03125, 12.3).
void append_shortest(std::string& out, float v);
// A whole number in decimal, with a leading '-' when negative.
void append_integer(std::string& out, std::int64_t v);
// A Double with exactly `decimals` digits after the point, rounded to
// nearest (35.0313 for 35.03125 with 4), never in exponent form, and
// without a sign when it rounds to zero.
void append_fixed(std::string& out, double v, int decimals);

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
