// Replay pacing: the delays before each line, as tables of small files,
// and over the sample drive as a whole.
#include "tools/replay_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "tests/tools/nmea_test_lines.h"

namespace trevanqo::tools {
namespace {

using namespace std::chrono_literals;

// An RMC line of `length` bytes (CR LF included), stamped `time`, with its
// checksum; padded in the last field so the line rate is easy to reckon.
std::string rmc(std::string_view time, std::size_t length = 48, std::string_view talker = "GP") {
    std::string body = std::string(talker) + "RMC," + std::string(time) + ",A,3544.0320,N,07844.8670,W,";
    // The "$", the "*HH" and the CR LF add 6 bytes to the body, hence length - 6. resize cuts as
    // well as pads: at 48 bytes, a time like "120000.00" costs the body its last comma.
    body.resize(length - 6, '0');
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    constexpr char hex[] = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 15] + "\r\n";
}

// Another line of `length` bytes.
std::string other(std::size_t length = 48) {
    // Filled with digits and without a "*", so it has no checksum to fail; length counts the CR
    // LF.
    std::string l = "$GPGGA,";
    l.resize(length - 2, '1');
    return l + "\r\n";
}

std::vector<double> delays_ms(const std::vector<std::string>& lines, double bytes_per_second, double speed,
                              double max_gap_s) {
    // The views point into lines, which the caller keeps alive for the call. Delays come in
    // nanoseconds, so / 1e6 gives milliseconds.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    std::vector<double> ms;
    for (auto d : replay_delays(views, {bytes_per_second, speed, max_gap_s})) ms.push_back(d.count() / 1e6);
    return ms;
}

struct PacingCase {
    int line;
    const char* what;
    std::vector<std::string> lines;
    double bytes_per_second;
    // Divides the time of a line on the wire and steps of up to 10 s between time stamps, but not
    // a silence: at speed 10 a 48-byte line takes 10 ms, while 90 s between stamps stays 90000 ms,
    // as 10 for the line before and 89990.
    double speed;
    // One entry for each line, the wait before it. So the first is 0, and at the line rate a later
    // one is the time of the line before: 48, 96, 24 and 48 bytes at 480 bytes/s give 0, 100, 200,
    // 50.
    std::vector<double> expected_ms;
    // Upper limit in seconds for a silence, none by default. At speed 10 a limit of 5 turns 90 s
    // into 10 + 4990 ms; at 0 the line rate still holds, so 10 ms remain before the next RMC.
    double max_gap_s = HUGE_VAL;  // --max-gap
};

// 48-byte lines at 480 bytes/s take 100 ms each on the wire.
const PacingCase PACING_CASES[] = {
    {__LINE__, "no RMC: the line rate", {other(), other(96), other(24), other()}, 480, 1, {0, 100, 200, 50}},
    {__LINE__, "no RMC, --speed 4", {other(), other(96), other()}, 480, 4, {0, 25, 50}},
    {__LINE__, "no RMC, 9600 baud", {other(96), other()}, 960, 1, {0, 100}},
    {__LINE__, "RMC paced, the burst after each RMC at the line rate",
     {rmc("120000.00"), other(), other(), rmc("120001.00"), other()}, 480, 1, {0, 100, 100, 800, 100}},
    {__LINE__, "RMC paced, --speed 4", {rmc("120000.00"), other(), rmc("120001.00"), other()}, 480, 4,
     {0, 25, 225, 25}},
    {__LINE__, "RMC paced by fractional seconds (10 Hz)", {rmc("120000.00"), rmc("120000.10"), rmc("120000.20")},
     4800, 1, {0, 100, 100}},
    {__LINE__, "a silence of 90 s is real time at --speed 10", {rmc("120000"), other(), rmc("120130"), other()},
     480, 10, {0, 10, 89990, 10}},
    {__LINE__, "--max-gap 5 shortens a silence of 90 s", {rmc("120000"), other(), rmc("120130"), other()},
     480, 10, {0, 10, 4990, 10}, 5},
    {__LINE__, "--max-gap 0: a silence goes by at the line rate", {rmc("120000"), other(), rmc("120130")}, 480,
     10, {0, 10, 10}, 0},
    {__LINE__, "--max-gap leaves a silence shorter than the gap", {rmc("120000"), rmc("120030")}, 480, 1,
     {0, 30000}, 60},
    {__LINE__, "--max-gap leaves the steps of 10 s and less to --speed", {rmc("120000"), rmc("120008")}, 480, 2,
     {0, 4000}, 1},
    {__LINE__, "a negative --max-gap counts as none", {rmc("120000"), rmc("120030")}, 480, 1, {0, 30000}, -1},
    {__LINE__, "a step of exactly 10 s is scaled", {rmc("120000"), rmc("120010")}, 480, 10, {0, 1000}},
    {__LINE__, "a step of 10.5 s is a silence", {rmc("120000.0"), rmc("120010.5")}, 480, 10, {0, 10500}},
    {__LINE__, "past midnight", {rmc("235959.00"), rmc("000000.00"), rmc("000001.50")}, 480, 1,
     {0, 1000, 1500}},
    {__LINE__, "a silence across midnight", {rmc("235950"), rmc("000020")}, 480, 5, {0, 30000}},
    {__LINE__, "a step back in time counts one second", {rmc("120005"), rmc("120003")}, 480, 2, {0, 500}},
    {__LINE__, "a jump of more than an hour counts one second", {rmc("120000"), rmc("133000")}, 480, 1,
     {0, 1000}},
    {__LINE__, "a jump of just under an hour is a silence", {rmc("120000"), rmc("125959")}, 480, 100,
     {0, 3599000}},
    {__LINE__, "the same time stamp twice: one burst", {rmc("120000"), rmc("120000"), rmc("120001")}, 480, 1,
     {0, 100, 900}},
    {__LINE__, "an RMC without a readable time follows at the line rate",
     {rmc("120000"), rmc(""), rmc("12a000"), rmc("250000"), rmc("120001")}, 480, 1, {0, 100, 100, 100, 700}},
    {__LINE__, "an RMC with a wrong checksum follows at the line rate",
     {rmc("120000"), [] { std::string l = rmc("125000"); l[l.size() - 3] ^= 1; return l; }(), rmc("120001")},
     480, 1, {0, 100, 900}},
    {__LINE__, "the GN talker paces too", {rmc("120000", 48, "GN"), rmc("120002", 48, "GN")}, 480, 1, {0, 2000}},
    {__LINE__, "noise before the $ does not hide the time stamp", {rmc("120000"), "~}x" + rmc("120001", 45)},
     480, 1, {0, 1000}},
    {__LINE__, "a burst longer than its second delays the next RMC",
     {rmc("120000"), other(480), rmc("120001"), rmc("120002")}, 480, 1, {0, 100, 1000, 1000}},
    {__LINE__, "lines before the first RMC at the line rate", {other(), other(), rmc("120000"), rmc("120001")},
     480, 1, {0, 100, 100, 1000}},
    {__LINE__, "comment lines take no time", {"# header\r\n", "# more\r\n", rmc("120000"), "# note\r\n", other()},
     480, 1, {0, 0, 0, 0, 100}},
    {__LINE__, "a # line with a $ is data", {"# x\r\n", "#" + other(47), "# y" + rmc("120001", 45)}, 480, 1,
     {0, 0, 100}},
    {__LINE__, "a speed that is not positive counts as 1", {other(), other()}, 480, 0, {0, 100}},
    {__LINE__, "an empty file", {}, 480, 1, {}},
};

TEST(ReplayPacing, DelaysFollowTheRmcTimeStampsOrTheLineRate) {
    for (const PacingCase& c : PACING_CASES) {
        SCOPED_TRACE(testing::Message() << "row at line " << c.line << ": " << c.what);
        const std::vector<double> got = delays_ms(c.lines, c.bytes_per_second, c.speed, c.max_gap_s);
        // ASSERT, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected_ms.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected_ms[i], 1e-3) << "line " << i;
    }
}

// The result is seconds since midnight: 010203.5 gives 3600 + 120 + 3.5 = 3723.5. The field must
// be six digits, with hours under 24 and minutes and seconds under 60, and a "." must have digits
// and nothing else after it. A checksum that disagrees rules the line out; one that is missing or
// unreadable does not.
TEST(ReplayPacing, TimeStampsOfRmcLinesOnly) {
    struct Row {
        int line;
        std::string text;
        std::optional<double> expected;
    } rows[] = {
        {__LINE__, rmc("123456"), 12 * 3600 + 34 * 60 + 56},
        {__LINE__, rmc("000000.25"), 0.25},
        {__LINE__, rmc("235959.999"), 86399.999},
        {__LINE__, "$GPRMC,010203.5,V,,,,,,,140624,,,N\r\n", 3723.5},  // no checksum
        {__LINE__, "$GNRMC,010203,A*00\r\n", std::nullopt},           // wrong checksum
        {__LINE__, "$GPRMC,010203*ZZ\r\n", 3723},                      // no readable checksum
        {__LINE__, "$GPRMC,240000,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,126000,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,120060,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,12000,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,120000.,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,120000.5x,A\r\n", std::nullopt},
        {__LINE__, "$GPRMC,,V,,,,,,,,,,N\r\n", std::nullopt},
        {__LINE__, "$gprmc,120000,A\r\n", std::nullopt},
        {__LINE__, "$GPRMCX,120000,A\r\n", std::nullopt},
        {__LINE__, "$GPGGA,120000,3544.0320,N\r\n", std::nullopt},
        {__LINE__, "# $GPRMC,120000\r\n", 43200},  // as the framing would, from the first $
        {__LINE__, "GPRMC,120000,A\r\n", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row at line " << r.line << ": " << r.text);
        const std::optional<double> got = rmc_time_of_day(r.text);
        ASSERT_EQ(got.has_value(), r.expected.has_value());
        if (got) {
            EXPECT_NEAR(*got, *r.expected, 1e-9);
        }
    }
}

// Baud divided by the bits of one character: a start bit, the data bits, one for parity unless N,
// and the stop bits. 4800,O,8,1.5 is 1 + 8 + 1 + 1.5 = 11.5 bits; 9600,E,7,1 is 10 and so 960
// bytes/s. A missing or extra part, a leading space or a baud of 0 gives no rate.
TEST(ReplayPacing, LineRateFromTheSettings) {
    struct Row {
        int line;
        const char* settings;
        std::optional<double> expected;
    } rows[] = {
        {__LINE__, "4800,N,8,1", 480.0},     {__LINE__, "9600,n,8,1", 960.0},
        {__LINE__, "9600,E,7,1", 960.0},     {__LINE__, "4800,N,8,2", 4800.0 / 11},
        {__LINE__, "4800,O,8,1.5", 4800.0 / 11.5}, {__LINE__, "38400,N,8,1", 3840.0},
        {__LINE__, "4800,N,8", std::nullopt}, {__LINE__, "4800,N,8,1,", std::nullopt},
        {__LINE__, "4800,X,8,1", std::nullopt}, {__LINE__, "0,N,8,1", std::nullopt},
        {__LINE__, "4800,N,9,1", std::nullopt}, {__LINE__, "4800,N,8,3", std::nullopt},
        {__LINE__, " 4800,N,8,1", std::nullopt}, {__LINE__, "", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row at line " << r.line << ": " << r.settings);
        const std::optional<double> got = line_rate_bytes_per_second(r.settings);
        ASSERT_EQ(got.has_value(), r.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *r.expected);
        }
    }
}

// Cut after each LF with the line end kept, so joining the pieces gives the input back. A CR LF by
// itself is a line, and so is a tail without an LF.
TEST(ReplayPacing, SplitLinesKeepsEveryByte) {
    const std::string bytes = "$A*00\r\n\r\nnoise\n$B,1\r\n$C,cut";
    const std::vector<std::string_view> lines = split_lines(bytes);
    EXPECT_EQ(lines, (std::vector<std::string_view>{"$A*00\r\n", "\r\n", "noise\n", "$B,1\r\n", "$C,cut"}));
    EXPECT_TRUE(split_lines("").empty());
}

// The whole sample drive: 598 steps of one second and one silence of 90 s.
TEST(ReplayPacing, SampleDriveTakesItsTimeStampsWithTheSilenceAtFullLength) {
    const std::string bytes = test::read_file(std::string(TREVANQO_SAMPLES_DIR) + "/drive-raleigh.nmea");
    const std::vector<std::string_view> lines = split_lines(bytes);
    // read_file gives an empty string for a file it cannot open; stopping here keeps the result of
    // max_element below from being dereferenced on an empty list.
    ASSERT_GT(lines.size(), 4000u);
    for (double speed : {1.0, 10.0}) {
        SCOPED_TRACE(testing::Message() << "--speed " << speed);
        const auto delays = replay_delays(lines, {480.0, speed});
        ASSERT_EQ(delays.size(), lines.size());
        const auto total = std::accumulate(delays.begin(), delays.end(), std::chrono::nanoseconds{});
        // 598 + 90 = 688 s at speed 1, and 59.8 + 90 = 149.8 s at speed 10.
        const double steps = 598.0 / speed + 90.0;
        EXPECT_GE(total.count() / 1e9, steps);
        EXPECT_LT(total.count() / 1e9, steps + 1.0 / speed);  // and the last second's burst
        const auto longest = *std::max_element(delays.begin(), delays.end());
        // It may fall short of 90 s, as the lines sent after the last RMC before the silence use
        // up part of it.
        EXPECT_GT(longest, 89s);
        EXPECT_LE(longest, 90s);
        EXPECT_EQ(std::count_if(delays.begin(), delays.end(), [](auto d) { return d > 10s; }), 1);
    }
}

}  // namespace
}  // namespace trevanqo::tools
