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

// One pass over the characters: the fields of an RMC sentence are a few
// characters each, shorter than a memchr call is worth.
Fields split_fields(std::string_view sentence) {
    Fields f;
    const char* const begin = sentence.data();
    const char* const end = begin + sentence.size();
    const char* start = begin;
    for (const char* p = begin; p != end; ++p) {
        if (*p != ',') continue;
        f.field[f.count++] = std::string_view(start, static_cast<std::size_t>(p - start));
        start = p + 1;
        if (f.count == FIELDS_READ) return f;
    }
    f.field[f.count++] = std::string_view(start, static_cast<std::size_t>(end - start));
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


// A number field's value, or why it has none.
struct NumberRead {
    float value = 0;
    FieldFault fault = FieldFault::None;
};

NumberRead read_number(std::string_view field) {
    if (field.empty()) return {0, FieldFault::Empty};
    std::string_view body = field;
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    std::size_t i = 0;
    while (i < body.size() && is_digit(body[i])) ++i;
    const std::size_t integer_digits = i;
    if (integer_digits == 0) return {0, FieldFault::NotANumber};
    if (i < body.size()) {
        if (body[i] != '.') return {0, FieldFault::NotANumber};
        const std::size_t fraction_from = ++i;
        while (i < body.size() && is_digit(body[i])) ++i;
        if (i == fraction_from || i != body.size()) return {0, FieldFault::NotANumber};
    }

    // from_chars takes no "+"; the grammar is already checked.
    const char* first = field.front() == '+' ? field.data() + 1 : field.data();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, field.data() + field.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond even the Double range: an overflow, unless every integer
        // digit is 0 and the value is merely too small (it reads as zero).
        const std::string_view integer = body.substr(0, integer_digits);
        if (integer.find_first_not_of('0') != std::string_view::npos) return {0, FieldFault::OutOfRange};
        return {field.front() == '-' ? -0.0f : 0.0f};
    }
    if (ec != std::errc() || end != field.data() + field.size()) return {0, FieldFault::NotANumber};
    const std::optional<float> single = single_or_overflow(value);
    if (!single) return {0, FieldFault::OutOfRange};
    return {*single};
}

NumberRead read_angle(std::string_view field) {
    const NumberRead s = read_number(field);
    if (s.fault != FieldFault::None) return s;
    const float t = static_cast<float>(static_cast<double>(s.value) / 100.0);
    const double whole = std::trunc(static_cast<double>(t));
    if (!(whole >= -32768.0 && whole <= 32767.0)) return {0, FieldFault::OutOfRange};
    const auto d = static_cast<std::int16_t>(whole);
    const float m = static_cast<float>(((static_cast<double>(t) - static_cast<double>(d)) * 100.0) / 60.0);
    return {static_cast<float>(static_cast<double>(d) + static_cast<double>(m))};
}

struct CivilDay {
    int year = 0, month = 0, day = 0;
};

std::optional<CivilDay> read_date(std::string_view field) {
    if (field.size() < 6) return std::nullopt;
    const auto day = two_digits(field, 0);
    const auto month = two_digits(field, 2);
    const auto yy = two_digits(field, field.size() - 2);
    if (!day || !month || !yy) return std::nullopt;
    const int year = *yy < 30 ? 2000 + *yy : 1900 + *yy;
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(year, *month)) return std::nullopt;
    return CivilDay{year, *month, *day};
}

// Seconds since midnight.
std::optional<int> read_time(std::string_view field) {
    if (field.size() < 6) return std::nullopt;
    const auto hours = two_digits(field, 0);
    const auto minutes = two_digits(field, 2);
    const auto seconds = two_digits(field, 4);
    if (!hours || !minutes || !seconds) return std::nullopt;
    if (*hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

automation::Date to_date(CivilDay d, int second_of_day) {
    return static_cast<double>(date_days(d.year, d.month, d.day)) + second_of_day / 86400.0;
}

// The decode in field order. A field that fails stops the decode there;
// when it is a null field that accept_null_fields would have taken, the
// fields after it are still checked, only to tell whether the decode
// failed for null fields alone.
class Decoding {
public:
    Decoding(RmcDecode& r, bool accept_null_fields) : r_(r), accept_null_fields_(accept_null_fields) {}

    bool stopped() const { return stopped_; }
    // Stopped at a field that accept_null_fields would not take either.
    bool hopeless() const { return stopped_ && !only_null_; }
    void reach(RmcStage stage) {
        if (!stopped_) r_.reached = stage;
    }
    // A null field that accept_null_fields takes. True when it is taken.
    bool null_field(std::uint8_t field, FieldFault fault, std::string_view value) {
        if (accept_null_fields_) return true;
        stop(field, fault, value);
        return false;
    }
    void hard_failure(std::uint8_t field, FieldFault fault, std::string_view value) {
        stop(field, fault, value);
        only_null_ = false;
    }
    void finish() {
        r_.complete = !stopped_;
        r_.null_field_only = stopped_ && only_null_;
    }

private:
    void stop(std::uint8_t field, FieldFault fault, std::string_view value) {
        if (!stopped_) r_.failure = {field, fault, value};
        stopped_ = true;
    }

    RmcDecode& r_;
    bool accept_null_fields_;
    bool stopped_ = false;
    bool only_null_ = true;
};

// Reads field `n` into `value` unless the decode has stopped. A null
// field that accept_null_fields takes clears `*present` where the field
// may be left out (speed and course); false when the decode can only fail.
bool read_field(Decoding& d, const std::array<std::string_view, FIELDS_READ>& fields, std::uint8_t n,
                NumberRead (*read)(std::string_view), float& value, bool* present = nullptr) {
    const NumberRead number = read(fields[n]);
    if (number.fault == FieldFault::None) {
        if (!d.stopped()) value = number.value;
    } else if (present && number.fault == FieldFault::Empty) {
        if (d.null_field(n, FieldFault::Empty, {})) *present = false;
    } else {
        d.hard_failure(n, number.fault, fields[n]);
        return false;
    }
    return true;
}

RmcDecode& finish(Decoding& d, RmcDecode& r) {
    d.finish();
    return r;
}

}  // namespace

std::optional<float> read_nmea_number(std::string_view field) {
    const NumberRead n = read_number(field);
    if (n.fault != FieldFault::None) return std::nullopt;
    return n.value;
}

std::optional<float> read_nmea_angle(std::string_view field) {
    const NumberRead n = read_angle(field);
    if (n.fault != FieldFault::None) return std::nullopt;
    return n.value;
}

std::optional<automation::Date> read_nmea_date_time(std::string_view date_field, std::string_view time_field) {
    const auto day = read_date(date_field);
    const auto second_of_day = read_time(time_field);
    if (!day || !second_of_day) return std::nullopt;
    return to_date(*day, *second_of_day);
}

RmcDecode decode_rmc(std::string_view sentence, RmcRules rules) {
    RmcDecode r;
    // Most sentences of a receiver are not RMC (GGA, GSA, GSV, VTG): the
    // name, the text before the first ",", alone decides, before the fields
    // are split. An RMC name is six characters, none of them a comma, so
    // the seventh ends it.
    // "$P..." is a manufacturer's own sentence, not a talker's ("$PGRMC"
    // is Garmin's configuration sentence).
    const std::string_view name = sentence.substr(0, 6);
    const bool rmc_shape = name.size() == 6 && (sentence.size() == 6 || sentence[6] == ',') && name[0] == '$' &&
                           is_upper(name[1]) && name[1] != 'P' && is_upper(name[2]) && name.substr(3) == "RMC";
    if (!rmc_shape) return r;
    const bool gps_talker = name[1] == 'G' && name[2] == 'P';
    r.other_talker = !gps_talker;
    if (!gps_talker && rules.talkers != RmcTalkers::Any) return r;
    r.kind = SentenceKind::Rmc;
    const Fields f = split_fields(sentence);

    Decoding d(r, rules.accept_null_fields);
    if (f.count < 3) {
        d.hard_failure(2, FieldFault::Missing, {});
        return finish(d, r);
    }
    r.locked = f.field[2] == "A";
    r.reached = RmcStage::Locked;

    if (f.count < FIELDS_READ) {
        d.hard_failure(9, FieldFault::Missing, {});
        return finish(d, r);
    }
    const std::string_view time = f.field[1], date = f.field[9];
    if (time.empty() && date.empty()) {
        // An unlocked receiver without a fix knows no time yet.
        if (r.locked) d.hard_failure(9, FieldFault::TimeAndDateEmpty, {});
        else if (d.null_field(9, FieldFault::TimeAndDateEmpty, {})) r.has_gmt = false;
    } else if (date.empty()) {
        d.hard_failure(9, FieldFault::Empty, {});
    } else if (time.empty()) {
        d.hard_failure(1, FieldFault::Empty, {});
    } else {
        const auto day = read_date(date);
        const auto second_of_day = read_time(time);
        if (!day) d.hard_failure(9, FieldFault::InvalidDate, date);
        else if (!second_of_day) d.hard_failure(1, FieldFault::InvalidTime, time);
        else r.gmt = to_date(*day, *second_of_day);
    }
    if (d.hopeless()) return finish(d, r);
    d.reach(RmcStage::Gmt);
    if (!r.locked) return finish(d, r);

    if (!read_field(d, f.field, 3, read_angle, r.latitude)) return finish(d, r);
    if (!d.stopped()) r.south = f.field[4] == "S";
    d.reach(RmcStage::Latitude);
    if (!read_field(d, f.field, 5, read_angle, r.longitude)) return finish(d, r);
    if (!d.stopped()) r.west = f.field[6] == "W";
    d.reach(RmcStage::Longitude);
    if (!read_field(d, f.field, 7, read_number, r.speed, &r.has_speed)) return finish(d, r);
    d.reach(RmcStage::Speed);
    if (!read_field(d, f.field, 8, read_number, r.direction, &r.has_direction)) return finish(d, r);
    d.reach(RmcStage::Direction);
    return finish(d, r);
}

}  // namespace trevanqo::receiver
