/*
 * Turns the system's local time into a Date, read fresh on each call at normal speed, or worked
 * out from the start date and the ticks passed since construction when sped up.
 */
#include "platform/win32/local_clock.h"

#include "receiver/calendar.h"
// After the object layer's headers: see comm_errors.h.
#include <windows.h>

namespace trevanqo::platform::win32 {

namespace {

// 1899-12-30, the day a Date counts from, is 25569 days before 1970-01-01.
constexpr std::int64_t DATE_EPOCH_FROM_UNIX_EPOCH = 25569;

automation::Date local_date_now() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return date_of({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
}

}  // namespace

automation::Date date_of(const LocalTime& local) {
    std::int64_t days = receiver::days_from_civil(local.year, local.month, local.day) + DATE_EPOCH_FROM_UNIX_EPOCH;
    // A leap second of 60 counts as 59. 1970-01-02 06:00:00 gives 25570 days and 21600 seconds, so
    // 25570.25.
    std::int64_t seconds = local.hour * 3600 + local.minute * 60 + (local.second > 59 ? 59 : local.second);
    return static_cast<double>(days) + static_cast<double>(seconds) / 86400.0;
}

LocalClock::LocalClock(int speedup)
    : speedup_(speedup < 1 ? 1 : speedup), start_date_(local_date_now()), start_ms_(GetTickCount64()) {}

automation::Date LocalClock::now_local() const {
    if (speedup_ == 1) return local_date_now();
    // Dividing last keeps parts of a real second: 1500 ms at speedup 60 make 90 seconds.
    std::uint64_t elapsed_seconds = (GetTickCount64() - start_ms_) * static_cast<std::uint64_t>(speedup_) / 1000;
    return start_date_ + static_cast<double>(elapsed_seconds) / 86400.0;
}

}  // namespace trevanqo::platform::win32
