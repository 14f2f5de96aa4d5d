#include "tools/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace trevanqo::tools {

namespace {

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int FAST_DECIMALS_MAX = 15;
// Scaled values below 2^52 are whole numbers plus a fraction that the
// double still holds exactly after taking the whole part away.
constexpr double FAST_SCALED_LIMIT = 4503599627370496.0;

// How many digits `v` has (1 for zero).
int digit_count(std::uint64_t v) {
    int n = 1;
    while (v >= 10000) {
        v /= 10000;
        n += 4;
    }
    return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// "00" to "99": two digits per division halves the chain of divisions
// that a long number (nine decimals of a degree) waits on.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The last `count` digits of `v`, zeros in front, written backwards so
// that they end at `end`; returns `v` without them.
std::uint64_t digits_before(char* end, std::uint64_t v, int count) {
    for (; count >= 2; count -= 2, v /= 100) {
        end -= 2;
        std::memcpy(end, DIGIT_PAIRS + 2 * (v % 100), 2);
    }
    if (count == 1) {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return v;
}

// The digits of `v`, `width` of them (zeros in front), at `at`; returns
// their end.
char* write_digits(char* at, std::uint64_t v, int width) {
    digits_before(at + width, v, width);
    return at + width;
}

// Moves the characters [from, to) of a scratch buffer to `at`.
char* place(char* at, const char* from, const char* to) {
    const auto n = static_cast<std::size_t>(to - from);
    std::memcpy(at, from, n);
    return at + n;
}

// The exact, slow way: the shortest-free fixed form of the standard
// library, which rounds the exact binary value.
char* write_fixed_exactly(char* at, double v, int decimals) {
    char buffer[FIXED_TEXT_MAX];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return at;
    // A small negative number that rounds to zero is written as 0: "-0.0"
    // is no value a reader expects.
    const char* start = buffer;
    if (buffer[0] == '-' &&
        std::string_view(buffer + 1, static_cast<std::size_t>(result.ptr - buffer - 1)).find_first_not_of("0.") ==
            std::string_view::npos)
        ++start;
    return place(at, start, result.ptr);
}

}  // namespace

void append_shortest(std::string& out, float v) {
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

char* write_integer(char* at, std::int64_t v) {
    // The magnitude as unsigned, so that the most negative value has one.
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if (v < 0) *at++ = '-';
    return write_digits(at, magnitude, digit_count(magnitude));
}

void append_integer(std::string& out, std::int64_t v) {
    char buffer[INTEGER_TEXT_MAX];
    out.append(buffer, write_integer(buffer, v));
}

// The value times 10^decimals, rounded to a whole number, gives every
// digit. One multiplication by an exact power of ten is off from the exact
// product by at most half a unit in its last place; only when that is
// enough to cross a half (a tie, or a value within its error of one) can
// the rounding be in doubt, and those few values take the exact way.
char* write_fixed(char* at, double v, int decimals) {
    if (decimals < 0 || decimals > FAST_DECIMALS_MAX) return write_fixed_exactly(at, v, decimals);
    const double scaled = std::fabs(v) * POWERS_OF_TEN[decimals];
    if (!(scaled < FAST_SCALED_LIMIT)) return write_fixed_exactly(at, v, decimals);  // also NaN and infinities
    // Below the limit and not negative, the conversion is the floor.
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    const double error = scaled * 0x1p-52;
    if (std::fabs(fraction - 0.5) <= error) return write_fixed_exactly(at, v, decimals);
    const std::uint64_t rounded = whole + (fraction > 0.5);

    if (std::signbit(v) && rounded != 0) *at++ = '-';
    // All digits from the last one back, the point after `decimals` of
    // them: no division by a power of ten that is not a constant.
    const int width = std::max(digit_count(rounded), decimals + 1);
    char* const end = at + width + (decimals > 0);
    if (decimals == 0) return write_digits(at, rounded, width);
    const std::uint64_t units = digits_before(end, rounded, decimals);
    end[-decimals - 1] = '.';
    digits_before(end - decimals - 1, units, width - decimals);
    return end;
}

void append_fixed(std::string& out, double v, int decimals) {
    char buffer[FIXED_TEXT_MAX];
    out.append(buffer, write_fixed(buffer, v, decimals));
}

}  // namespace trevanqo::tools
