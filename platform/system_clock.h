// The local clock: the current local date and time as a Date (days since
// 1899-12-30 00:00, the time of day as the fraction), to the whole second.
// Local time is the C library's (TZ and /etc/localtime), taken with
// localtime_r.
//
// A clock built with a speedup above 1 runs that many times faster than
// real time from its creation on: tests and benches use it, with timers
// sped up alike, to see minutes of the heartbeat in seconds.
#pragma once

#include <chrono>
#include <ctime>

#include "receiver/platform_services.h"

namespace trevanqo::platform {

class SystemClock final : public receiver::Clock {
public:
    explicit SystemClock(int speedup = 1);
    automation::Date now_local() const override;

private:
    int speedup_;
    automation::Date start_date_;
    std::chrono::steady_clock::time_point start_;
};

// The Date of a local broken-down time; exposed for tests.
automation::Date date_of(const std::tm& local);

}  // namespace trevanqo::platform
