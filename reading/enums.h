// The enumerations of the reading's navigation methods (32-bit values).
// A call may pass any other number; the methods reject it with the
// invalid-metric error.
#pragma once

#include "../automation/requires_cxx20.h"

#include <cstdint>

namespace trevanqo {

enum Distance_Metric_Enum : std::int32_t {
    Distance_GreatCircle = 1,
    Distance_CityBlock = 2,
    Distance_NaiveEuclidean = 3,
    Distance_NaiveCityBlock = 4,
};

enum Time_Metric_Enum : std::int32_t {
    Time_Rendezvous = 1,
    Time_AnalyticMax = 2,
    Time_AnalyticAvg = 3,
    Time_Relative = 4,
};

}  // namespace trevanqo
