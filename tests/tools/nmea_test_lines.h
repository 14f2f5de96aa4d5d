// Reading the sample drives in tests: their lines, the checksum of each,
// the fields, and the fixes of the RMC sentences, decoded here on their own
// (not by the receiver's decoder), so the tests check the files against
// NMEA 0183 itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::tools::test {

std::string read_file(const std::string& path);

struct SampleLine {
    std::string_view text;                // without its CR LF
    bool ends_with_cr_lf;
    std::string_view noise;               // the bytes before the first "$"
    std::string_view sentence;            // from the "$"; empty when the line has none
    bool has_checksum = false;            // "*HH" at the end
    bool checksum_ok = false;
    std::vector<std::string_view> fields; // of the sentence, "*HH" cut off; [0] is "$GPRMC"
    bool is(std::string_view talker, std::string_view type) const;
    bool is(std::string_view type) const;  // any talker
};

// The lines of a file, cut after each LF.
std::vector<SampleLine> sample_lines(std::string_view bytes);

struct RmcFix {
    long long utc_seconds;          // since 1970, from the time and date fields
    char status;
    std::optional<double> latitude_deg, longitude_deg;
    std::optional<double> speed_knots, course_deg;
    bool checksum_ok;
};

// Every RMC sentence of the lines, the corrupted ones included (flagged).
std::vector<RmcFix> rmc_fixes(const std::vector<SampleLine>& lines);

std::optional<double> number(std::string_view field);

// On a sphere of 6371 km, as the generator moves its vehicle.
double great_circle_m(double lat1, double lon1, double lat2, double lon2);
double initial_bearing_deg(double lat1, double lon1, double lat2, double lon2);

}  // namespace trevanqo::tools::test
