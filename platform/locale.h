// The user locale's facts that text forms of values depend on.
//
// Only what varies between locales is taken from the system: the decimal
// and grouping separators, the order and separator of a short date, and
// whether the clock has 12 or 24 hours. The forms themselves are written by
// the object layer's own rules (automation/value_text.h), since neither ICU
// nor the C library produces them (ICU's en_US short date is 1/1/03; glibc's
// is 01/01/2003).
#pragma once

#include <string>
#include <string_view>

namespace trevanqo::platform {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct LocaleFacts {
    std::string decimal_separator = ".";
    std::string grouping_separator = ",";
    DateOrder date_order = DateOrder::MonthDayYear;
    std::string date_separator = "/";
    std::string time_separator = ":";
    bool twelve_hour_clock = true;
    std::string am = "AM";
    std::string pm = "PM";

    // The US-style facts: C, POSIX, C.UTF-8, en_US and any locale that is
    // named but not installed give exactly these.
    static LocaleFacts us() { return {}; }
    friend bool operator==(const LocaleFacts&, const LocaleFacts&) = default;
};

// Reads the locale named by the process environment: LC_ALL, then
// LC_NUMERIC (numbers) or LC_TIME (dates and times), then LANG. The global C
// locale (setlocale) is neither read nor changed.
LocaleFacts locale_from_environment();

// The facts in force for text forms: read from the environment at first use
// and kept; refresh_user_locale() reads them again (after a setenv).
const LocaleFacts& user_locale();
void refresh_user_locale();

namespace detail {
// How the C library's items of a locale become facts: RADIXCHAR and
// THOUSEP for numbers; D_FMT, T_FMT, AM_STR and PM_STR for dates and times.
// Items that cannot be read leave the facts as they are. Apart so that
// locales this machine lacks can be tried.
void apply_numeric_items(std::string_view radix, std::string_view thousands, LocaleFacts& facts);
void apply_time_items(std::string_view date_format, std::string_view time_format, std::string_view am,
                      std::string_view pm, LocaleFacts& facts);
}  // namespace detail

}  // namespace trevanqo::platform
