// The user locale's facts that text forms of values depend on: the part of
// the object layer that the runtime beneath it supplies.
//
// Only what varies between locales is taken from the system: the decimal
// and grouping separators, the order and separator of a short date, and
// whether the clock has 12 or 24 hours. The forms themselves are written by
// the object layer's own rules (automation/value_text.h), since neither ICU
// nor the C library produces them (ICU's en_US short date is 1/1/03; glibc's
// is 01/01/2003).
//
// Where the facts come from is the runtime's business: on Linux the
// environment's locale read with the C library (platform/locale.h), on
// Windows the user's regional settings.
#pragma once

#include <string>

#include "automation/export.h"

namespace trevanqo::automation {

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

// The facts in force for text forms: read from the user's locale at first
// use and kept; refresh_user_locale() reads them again (after a change).
TREVANQO_API const LocaleFacts& user_locale();
TREVANQO_API void refresh_user_locale();

}  // namespace trevanqo::automation
