/*
 * Cuts the bytes of an NMEA log into lines and decodes its RMC sentences, as a second reading for
 * tests to compare with. sample_lines frames each line, checks its checksum and splits its fields;
 * rmc_fixes picks the RMC ones and turns their text into numbers with number, digits and angle;
 * the two sphere functions measure between positions in degrees. The views in a SampleLine point
 * into the bytes handed to sample_lines, so that buffer must outlive the lines. Unreadable
 * positions, speeds and courses become nullopt, while an RMC without a readable time and date is
 * left out.
 */
#include "tests/tools/nmea_test_lines.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace trevanqo::tools::test {

namespace {

constexpr double EARTH_RADIUS_M = 6371000.0;

double rad(double deg) { return deg * std::numbers::pi / 180.0; }

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the samples write upper case only
}

// The length is tested first, so an empty or short field gives nullopt. Characters after the asked
// ones are not looked at: from "171926.00" come 17, 19 and 26, and the fraction is dropped.
std::optional<int> digits(std::string_view field, std::size_t at, std::size_t n) {
    if (field.size() < at + n) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (field[i] < '0' || field[i] > '9') return std::nullopt;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// "ddmm.mmmm" / "dddmm.mmmm" and its hemisphere.
std::optional<double> angle(std::string_view value, std::string_view hemisphere) {
    const std::optional<double> packed = number(value);
    if (!packed) return std::nullopt;
    // 07844.8670 W: 7844.867 / 100 floors to 78 degrees, the 44.867 minutes left are 0.747783
    // degrees, and the sign comes last: -78.747783.
    const double degrees = std::floor(*packed / 100.0);
    const double result = degrees + (*packed - degrees * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

}  // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool SampleLine::is(std::string_view talker, std::string_view type) const {
    return sentence.size() >= 6 && sentence.substr(1, 2) == talker && sentence.substr(3, 3) == type;
}

bool SampleLine::is(std::string_view type) const { return sentence.size() >= 6 && sentence.substr(3, 3) == type; }

std::vector<SampleLine> sample_lines(std::string_view bytes) {
    std::vector<SampleLine> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        std::string_view text = bytes.substr(0, lf);
        // Without an LF the rest is the last line; npos + 1 would wrap to 0, remove nothing and
        // loop for ever.
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        SampleLine line;
        line.ends_with_cr_lf = lf != std::string_view::npos && !text.empty() && text.back() == '\r';
        if (line.ends_with_cr_lf) text.remove_suffix(1);
        line.text = text;
        const std::size_t dollar = text.find('$');
        line.noise = text.substr(0, dollar);
        if (dollar != std::string_view::npos) {
            std::string_view s = text.substr(dollar);
            line.sentence = s;
            const std::size_t n = s.size();
            // The test for 4 bytes keeps n - 4 below from wrapping; the sum is the XOR of the
            // bytes between "$" and "*".
            if (n >= 4 && s[n - 3] == '*') {
                line.has_checksum = true;
                unsigned sum = 0;
                // A plain char may be signed, and a byte over 0x7F would then set high bits in the
                // sum.
                for (char c : s.substr(1, n - 4)) sum ^= static_cast<unsigned char>(c);
                line.checksum_ok = hex(s[n - 2]) >= 0 && hex(s[n - 1]) >= 0 &&
                                   static_cast<unsigned>(hex(s[n - 2]) * 16 + hex(s[n - 1])) == sum;
                s.remove_suffix(3);
            }
            for (std::size_t comma; (comma = s.find(',')) != std::string_view::npos; s.remove_prefix(comma + 1))
                line.fields.push_back(s.substr(0, comma));
            line.fields.push_back(s);
        }
        lines.push_back(line);
    }
    return lines;
}

std::optional<double> number(std::string_view field) {
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used up, so "44x4.1" is refused though its start parses.
    if (ec != std::errc{} || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

std::vector<RmcFix> rmc_fixes(const std::vector<SampleLine>& lines) {
    using namespace std::chrono;
    std::vector<RmcFix> fixes;
    for (const SampleLine& line : lines) {
        if (!line.is("RMC") || line.fields.size() < 10) continue;
        const std::string_view time = line.fields[1], date = line.fields[9];
        const auto h = digits(time, 0, 2), m = digits(time, 2, 2), s = digits(time, 4, 2);
        const auto dd = digits(date, 0, 2), mm = digits(date, 2, 2), yy = digits(date, 4, 2);
        if (!h || !m || !s || !dd || !mm || !yy) continue;
        const sys_days on{year{2000 + *yy} / month(static_cast<unsigned>(*mm)) / day(static_cast<unsigned>(*dd))};
        RmcFix fix{};
        fix.utc_seconds = (on.time_since_epoch() + hours(*h) + minutes(*m) + seconds(*s)) / 1s;
        fix.status = line.fields[2].empty() ? '?' : line.fields[2][0];
        fix.latitude_deg = angle(line.fields[3], line.fields[4]);
        fix.longitude_deg = angle(line.fields[5], line.fields[6]);
        fix.speed_knots = number(line.fields[7]);
        fix.course_deg = number(line.fields[8]);
        fix.checksum_ok = line.checksum_ok;
        fixes.push_back(fix);
    }
    return fixes;
}

double great_circle_m(double lat1, double lon1, double lat2, double lon2) {
    const double dphi = rad(lat2 - lat1), dlambda = rad(lon2 - lon1);
    // Haversine form: it keeps its digits for points metres apart, where an arc cosine would lose
    // them.
    const double a = std::pow(std::sin(dphi / 2), 2) +
                     std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::pow(std::sin(dlambda / 2), 2);
    return 2 * EARTH_RADIUS_M * std::asin(std::sqrt(a));
}

double initial_bearing_deg(double lat1, double lon1, double lat2, double lon2) {
    const double y = std::sin(rad(lon2 - lon1)) * std::cos(rad(lat2));
    const double x = std::cos(rad(lat1)) * std::sin(rad(lat2)) -
                     std::sin(rad(lat1)) * std::cos(rad(lat2)) * std::cos(rad(lon2 - lon1));
    const double deg = std::atan2(y, x) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180; due west comes as -90 and leaves as 270.
    return deg < 0 ? deg + 360.0 : deg;
}

}  // namespace trevanqo::tools::test
