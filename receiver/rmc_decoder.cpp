// A recommended-minimum sentence, as a GPS receiver sends it:
//
//   $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
//    0      1      2 3        4 5         6 7     8     9      10    11
//
//   1 UTC time 12:35:19        2 status A (valid fix) or V
//   3 latitude 48 deg 07.038'  4 N or S
//   5 longitude 11 deg 31.000' 6 E or W
//   7 speed over ground, knots 8 track made good, degrees true
//   9 UTC date 23 March 1994   10, 11 magnetic variation (ignored)
#include "receiver/rmc_decoder.h"

#include <array>
#include <charconv>
#include <cmath>

#include "automation/numeric.h"
#include "receiver/calendar.h"

namespace trevanqo::receiver {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Only the fields up to the date are read; the count says whether the
// sentence has at least that many.
constexpr std::size_t FIELDS_READ = 10;

struct Fields {
    std::array<std::string_view, FIELDS_READ> field;
    std::size_t count = 0;  // capped at FIELDS_READ
};

Fields split_fields(std::string_view sentence) {
    Fields f;
    std::size_t start = 0;
    while (f.count < FIELDS_READ) {
        const std::size_t comma = sentence.find(',', start);
        if (comma == std::string_view::npos) {
            f.field[f.count++] = sentence.substr(start);
            break;
        }
        f.field[f.count++] = sentence.substr(start, comma - start);
        start = comma + 1;
    }
    return f;
}

std::optional<float> single_or_overflow(double x) {
    if (std::fabs(x) >= automation::SINGLE_OVERFLOW_THRESHOLD) return std::nullopt;
    return static_cast<float>(x);
}

// Two digits at `at`, as a number 0-99.
std::optional<int> two_digits(std::string_view s, std::size_t at) {
    if (at + 2 > s.size() || !is_digit(s[at]) || !is_digit(s[at + 1])) return std::nullopt;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

}  // namespace

std::optional<float> read_nmea_number(std::string_view field) {
    std::string_view body = field;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    std::size_t i = 0;
    while (i < body.size() && is_digit(body[i])) ++i;
    const std::size_t integer_digits = i;
    if (integer_digits == 0) return std::nullopt;
    if (i < body.size()) {
        if (body[i] != '.') return std::nullopt;
        const std::size_t fraction_from = ++i;
        while (i < body.size() && is_digit(body[i])) ++i;
        if (i == fraction_from || i != body.size()) return std::nullopt;
    }

    // from_chars takes no "+"; the grammar is already checked.
    const char* first = field.front() == '+' ? field.data() + 1 : field.data();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, field.data() + field.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond even the Double range: an overflow, unless every integer
        // digit is 0 and the value is merely too small (it reads as zero).
        const std::string_view integer = body.substr(0, integer_digits);
        if (integer.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
        return field.front() == '-' ? -0.0f : 0.0f;
    }
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return single_or_overflow(value);
}

std::optional<float> read_nmea_angle(std::string_view field) {
    const std::optional<float> s = read_nmea_number(field);
    if (!s) return std::nullopt;
    const float t = static_cast<float>(static_cast<double>(*s) / 100.0);
    const double whole = std::trunc(static_cast<double>(t));
    if (!(whole >= -32768.0 && whole <= 32767.0)) return std::nullopt;
    const auto d = static_cast<std::int16_t>(whole);
    const float m = static_cast<float>(((static_cast<double>(t) - static_cast<double>(d)) * 100.0) / 60.0);
    return static_cast<float>(static_cast<double>(d) + static_cast<double>(m));
}

std::optional<automation::Date> read_nmea_date_time(std::string_view date_field, std::string_view time_field) {
    if (date_field.size() < 6 || time_field.size() < 6) return std::nullopt;
    const auto day = two_digits(date_field, 0);
    const auto month = two_digits(date_field, 2);
    const auto yy = two_digits(date_field, date_field.size() - 2);
    const auto hours = two_digits(time_field, 0);
    const auto minutes = two_digits(time_field, 2);
    const auto seconds = two_digits(time_field, 4);
    if (!day || !month || !yy || !hours || !minutes || !seconds) return std::nullopt;

    const int year = *yy < 30 ? 2000 + *yy : 1900 + *yy;
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(year, *month)) return std::nullopt;
    if (*hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;

    const double days = static_cast<double>(date_days(year, *month, *day));
    const double second_of_day = *hours * 3600 + *minutes * 60 + *seconds;
    return days + second_of_day / 86400.0;
}

RmcDecode decode_rmc(std::string_view sentence, RmcTalkers talkers) {
    RmcDecode r;
    const Fields f = split_fields(sentence);
    const std::string_view name = f.field[0];
    // "$P..." is a manufacturer's own sentence, not a talker's ("$PGRMC"
    // is Garmin's configuration sentence).
    const bool rmc_shape = name.size() == 6 && name[0] == '$' && is_upper(name[1]) && name[1] != 'P' &&
                           is_upper(name[2]) && name.substr(3) == "RMC";
    if (!rmc_shape) return r;
    const bool gps_talker = name[1] == 'G' && name[2] == 'P';
    r.other_talker = !gps_talker;
    if (!gps_talker && talkers != RmcTalkers::Any) return r;
    r.kind = SentenceKind::Rmc;

    if (f.count < 3) return r;
    r.locked = f.field[2] == "A";
    r.reached = RmcStage::Locked;

    if (f.count < FIELDS_READ) return r;
    const auto gmt = read_nmea_date_time(f.field[9], f.field[1]);
    if (!gmt) return r;
    r.gmt = *gmt;
    r.reached = RmcStage::Gmt;
    if (!r.locked) {
        r.complete = true;
        return r;
    }

    const auto latitude = read_nmea_angle(f.field[3]);
    if (!latitude) return r;
    r.latitude = *latitude;
    r.south = f.field[4] == "S";
    r.reached = RmcStage::Latitude;

    const auto longitude = read_nmea_angle(f.field[5]);
    if (!longitude) return r;
    r.longitude = *longitude;
    r.west = f.field[6] == "W";
    r.reached = RmcStage::Longitude;

    const auto speed = read_nmea_number(f.field[7]);
    if (!speed) return r;
    r.speed = *speed;
    r.reached = RmcStage::Speed;

    const auto direction = read_nmea_number(f.field[8]);
    if (!direction) return r;
    r.direction = *direction;
    r.reached = RmcStage::Direction;
    r.complete = true;
    return r;
}

}  // namespace trevanqo::receiver
