// Text forms of values, written by the object layer's own rules with only
// the separators, the date order and the clock taken from the locale.
//
// Numbers: the value is rounded once, correctly, to 7 (Single) or 15
// (Double) significant digits by std::to_chars in scientific form; the
// exponent of that rounded value picks the plain or the exponent form, so a
// rounding that carries into a new digit is seen: the Single nearest 0.0001
// is 9.99999975E-05, whose 7 digits round to 1E-04, and it reads 0.0001.
// Zero of either sign is "0". Infinities and NaN
// cannot be held by the runtime's numbers; should one reach here it is
// written "Infinity", "-Infinity" or "NaN" rather than failing.
//
// Dates: the day part counts from 1899-12-30 and the fraction is the time
// of day; for a negative date the fraction's absolute value is the time (the
// runtime's encoding: -1.25 is 1899-12-29 06:00). The time is rounded to the
// nearest second before anything else, a rounding up to 24:00:00 moving to
// the next day. Dates outside the years 100 to 9999 fail with Overflow.
//
// These are the object layer's own forms, for a runtime that has none (the
// Linux build); on Windows the runtime writes them (win32/value_text.cpp).
#include "automation/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "automation/error.h"

namespace trevanqo::automation {

namespace {

template <class Int>
void append_int(std::string& out, Int value, int min_digits = 1) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    for (int pad = min_digits - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
    out.append(buf, end);
}

// The text of a finite or non-finite value to `significant` digits.
std::string text_of_floating(double value, int significant, const LocaleFacts& locale) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";

    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-d.dddddde+XX"

    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string_view exponent_text = sci.substr(e_at + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= significant) {
        out += digits[0];
        if (digits.size() > 1) {
            out += locale.decimal_separator;
            out.append(digits, 1);
        }
        out += exponent < 0 ? "E-" : "E+";
        append_int(out, std::abs(exponent), 2);
    } else if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += locale.decimal_separator;
            out.append(digits, whole);
        }
    } else {
        out += '0';
        out += locale.decimal_separator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

struct CivilDate {
    int year;
    unsigned month;  // 1-12
    unsigned day;    // 1-31
};

// The proleptic Gregorian date of a day count since 1970-01-01 (the
// days-to-civil algorithm of H. Hinnant, exact over the whole range).
CivilDate civil_from_unix_days(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), m, d};
}

// Day 0 of a Date (1899-12-30) counted from 1970-01-01.
constexpr long long DATE_EPOCH_UNIX_DAYS = -25569;
constexpr long long SECONDS_PER_DAY = 86400;

void append_short_date(std::string& out, CivilDate date, const LocaleFacts& locale) {
    const std::string& sep = locale.date_separator;
    switch (locale.date_order) {
        case DateOrder::MonthDayYear:
            append_int(out, date.month);
            out += sep;
            append_int(out, date.day);
            out += sep;
            append_int(out, date.year, 4);
            break;
        case DateOrder::DayMonthYear:
            append_int(out, date.day);
            out += sep;
            append_int(out, date.month);
            out += sep;
            append_int(out, date.year, 4);
            break;
        case DateOrder::YearMonthDay:
            append_int(out, date.year, 4);
            out += sep;
            append_int(out, date.month);
            out += sep;
            append_int(out, date.day);
            break;
    }
}

void append_long_time(std::string& out, long long seconds_of_day, const LocaleFacts& locale) {
    const int hour = static_cast<int>(seconds_of_day / 3600);
    const int minute = static_cast<int>(seconds_of_day / 60 % 60);
    const int second = static_cast<int>(seconds_of_day % 60);
    if (locale.twelve_hour_clock) {
        append_int(out, hour % 12 == 0 ? 12 : hour % 12);
    } else {
        append_int(out, hour, 2);
    }
    out += locale.time_separator;
    append_int(out, minute, 2);
    out += locale.time_separator;
    append_int(out, second, 2);
    if (locale.twelve_hour_clock) {
        out += ' ';
        out += hour < 12 ? locale.am : locale.pm;
    }
}

}  // namespace

std::string text_of_single(float value, const LocaleFacts& locale) {
    // Widening is exact, so the digits are the Single's own.
    return text_of_floating(static_cast<double>(value), 7, locale);
}

std::string text_of_double(double value, const LocaleFacts& locale) {
    return text_of_floating(value, 15, locale);
}

std::string text_of_date(Date value, const LocaleFacts& locale) {
    // One day beyond the runtime's range on either side, so that the check
    // below sees the year of a rounded value instead of a wrapped number.
    if (!std::isfinite(value) || value < -657435.0 || value > 2958466.0) throw Error::overflow();

    long long day = static_cast<long long>(std::trunc(value));
    const double fraction = std::fabs(value - static_cast<double>(day));  // exact
    long long seconds = static_cast<long long>(std::round(fraction * SECONDS_PER_DAY));
    if (seconds == SECONDS_PER_DAY) {
        seconds = 0;
        ++day;
    }

    const CivilDate date = civil_from_unix_days(day + DATE_EPOCH_UNIX_DAYS);
    if (date.year < 100 || date.year > 9999) throw Error::overflow();

    std::string out;
    if (day == 0) {
        append_long_time(out, seconds, locale);
    } else {
        append_short_date(out, date, locale);
        if (seconds != 0) {
            out += ' ';
            append_long_time(out, seconds, locale);
        }
    }
    return out;
}

}  // namespace trevanqo::automation
