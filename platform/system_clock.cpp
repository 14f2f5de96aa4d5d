#include "platform/system_clock.h"

namespace trevanqo::platform {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's
// days_from_civil), exact for every year a clock can show.
long days_from_civil(long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long>(day_of_era) - 719468;
}

// 1899-12-30, the day a Date counts from, is 25569 days before 1970-01-01.
constexpr long DATE_EPOCH_FROM_UNIX_EPOCH = 25569;

}  // namespace

automation::Date date_of(const std::tm& local) {
    long days = days_from_civil(local.tm_year + 1900L, static_cast<unsigned>(local.tm_mon + 1),
                                static_cast<unsigned>(local.tm_mday)) +
                DATE_EPOCH_FROM_UNIX_EPOCH;
    // A leap second (tm_sec 60) counts as the last second of its minute.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    long seconds = local.tm_hour * 3600L + local.tm_min * 60L + second;
    return static_cast<double>(days) + static_cast<double>(seconds) / 86400.0;
}

namespace {

automation::Date local_date_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return date_of(local);
}

}  // namespace

SystemClock::SystemClock(int speedup)
    : speedup_(speedup < 1 ? 1 : speedup), start_date_(local_date_now()), start_(std::chrono::steady_clock::now()) {}

automation::Date SystemClock::now_local() const {
    if (speedup_ == 1) return local_date_now();
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::steady_clock::now() - start_) * speedup_);
    return start_date_ + static_cast<double>(elapsed.count()) / 86400.0;
}

}  // namespace trevanqo::platform
