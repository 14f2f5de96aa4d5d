// Civil (proleptic Gregorian) dates and the automation Date.
//
// A Date counts days since 1899-12-30 00:00, the time of day being the
// fraction. The day arithmetic here is exact integer arithmetic over any
// year the receiver meets (H. Hinnant's days_from_civil algorithm).
#pragma once

#include <cstdint>

namespace trevanqo::receiver {

struct CivilDate {
    int year;
    int month;  // 1-12
    int day;    // 1-31
};

// Days from 1970-01-01 to the given date.
constexpr std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date that lies `z` days after 1970-01-01.
constexpr CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(yoe + era * 400) + (m <= 2), m, d};
}

constexpr bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int days_in_month(int y, int m) {
    constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap_year(y) ? 29 : DAYS[m - 1];
}

// The Date day number of 1970-01-01.
inline constexpr std::int64_t DATE_DAYS_AT_1970 = -days_from_civil(1899, 12, 30);
static_assert(DATE_DAYS_AT_1970 == 25569);

// The Date day number of a civil date (2001-01-01 gives 36892).
constexpr std::int64_t date_days(int y, int m, int d) { return days_from_civil(y, m, d) + DATE_DAYS_AT_1970; }
static_assert(date_days(2001, 1, 1) == 36892);
static_assert(civil_from_days(36892 - DATE_DAYS_AT_1970).year == 2001);

}  // namespace trevanqo::receiver
