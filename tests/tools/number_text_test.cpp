// The tools' number writers against the C library's formatting: fixed
// decimals must round the exact binary value as printf does (to even on a
// tie), and drop the sign of a value that rounds to zero.
#include "tools/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using trevanqo::tools::fixed;

// printf's "%.*f", without the '-' of a negative zero.
std::string printf_fixed(double v, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string text = buffer;
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

TEST(FixedDecimals, EdgeCasesRoundAsPrintfDoes) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},    // an exact tie goes to even
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.5, 0, "0"},
        {1.0005, 3, "1.000"},  // 1.0005 is a little below its text
        {-0.0, 3, "0.000"},
        {-0.0004, 3, "0.000"},
        {-0.0005000001, 3, "-0.001"},
        {-78.747783333333, 9, "-78.747783333"},
        {179.9999999995, 9, "180.000000000"},
        {0.0, 0, "0"},
        {9.999, 2, "10.00"},
        {123456789.0, 4, "123456789.0000"},
        {4503599627370495.0, 0, "4503599627370495"},  // the fast way's last whole number
        {4503599627370497.0, 1, "4503599627370497.0"},
        {1e17, 2, "100000000000000000.00"},
        {-1e-300, 9, "0.000000000"},
        {0.1, 17, "0.10000000000000001"},  // more decimals than the fast way writes
    };
    for (const auto& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(FixedDecimals, NumbersTooLongOrNotFiniteWriteNothingOrTheirName) {
    EXPECT_EQ(fixed(1e300, 3), "");  // longer than any line's member may be
    EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 3), "inf");
    EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity(), 3), "-inf");
    EXPECT_EQ(fixed(std::numeric_limits<double>::quiet_NaN(), 3), "nan");
}

TEST(FixedDecimals, RandomValuesMatchPrintf) {
    std::mt19937_64 random(18);
    std::uniform_int_distribution<int> decimals(0, 12);
    std::uniform_int_distribution<int> exponent(-12, 17);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const int d = decimals(random);
        // Values at many scales, values on a grid of decimals (where ties
        // and near-ties are), and arbitrary bit patterns.
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        if (i % 3 == 1) v = std::round(v * 1000.0) / 1000.0 + (i % 2 ? 0.0005 : 0.5 * std::pow(10.0, -d));
        if (i % 3 == 2) {
            const std::uint64_t b = bits(random);
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v) || std::fabs(v) > 1e40) continue;
        }
        ASSERT_EQ(fixed(v, d), printf_fixed(v, d)) << std::hexfloat << v << " with " << d;
    }
}

TEST(Integers, MatchPrintfAcrossTheRange) {
    const std::int64_t cases[] = {0, 1, -1, 9, 10, 99, 100, 12345, -98765, 1000000000, 4294967296,
                                  std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    std::mt19937_64 random(7);
    auto check = [](std::int64_t v) {
        std::string out;
        trevanqo::tools::append_integer(out, v);
        EXPECT_EQ(out, std::to_string(v));
        char small[trevanqo::tools::INTEGER_TEXT_MAX];
        EXPECT_EQ(std::string(small, trevanqo::tools::write_small_integer(small, v)), std::to_string(v));
    };
    for (const std::int64_t v : cases) check(v);
    for (std::int64_t v = -20; v <= 1200; ++v) check(v);
    for (int i = 0; i < 10000; ++i) check(static_cast<std::int64_t>(random()) >> (i % 64));
}

}  // namespace
