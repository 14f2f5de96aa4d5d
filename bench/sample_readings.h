// The readings that the navigation benchmarks share, so that bench_reading
// (typed), bench_compare_late_bound and bench_binding_calls (late bound)
// time the same calls: 60 N 10 E at 6 kn heading 0, against 61 N 12 E at
// 8 kn heading 90, both locked at the same GMT.
#pragma once

#include "reading/gps_reading.h"

namespace trevanqo::bench {

inline Ref<GPS_Reading> make_reading(float lat, float lon, float speed, float direction) {
    Ref<GPS_Reading> r = GPS_Reading::create();
    r->Latitude(lat);
    r->Longitude(lon);
    r->Speed(speed);
    r->Direction(direction);
    r->GMT(37622.524259259);
    r->Locked(true);
    return r;
}

}  // namespace trevanqo::bench
