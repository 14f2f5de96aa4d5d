// The local clock on Windows: GetLocalTime as a Date (days since
// 1899-12-30 00:00, the time of day as the fraction), to the whole second.
//
// A clock built with a speedup above 1 runs that many times faster than
// real time from its creation on, as the Linux clock does, for tests that
// see minutes of the heartbeat in seconds.
#pragma once

#include <cstdint>

#include "receiver/platform_services.h"

namespace trevanqo::platform::win32 {

// A local time as SYSTEMTIME gives it, without <windows.h>.
struct LocalTime {
    int year, month, day, hour, minute, second;
};

// The Date of a local time, to the whole second; exposed for tests.
automation::Date date_of(const LocalTime& local);

class LocalClock final : public receiver::Clock {
public:
    explicit LocalClock(int speedup = 1);
    automation::Date now_local() const override;

private:
    int speedup_;
    automation::Date start_date_;
    std::uint64_t start_ms_;
};

}  // namespace trevanqo::platform::win32
