// Rounding to a Single, with the runtime's overflow rule.
//
// Arithmetic runs in double precision and is rounded to a Single at the
// points each operation names. A finite value beyond the Single range
// fails with run-time error 6 (Overflow) instead of becoming infinite;
// infinities and NaN pass through as they are.
#pragma once

#include <cmath>
#include <limits>

#include "automation/error.h"

namespace trevanqo::automation {

// The smallest magnitude that rounds to infinity as a Single: FLT_MAX plus
// half a unit in its last place (a tie rounds to the even mantissa, which
// is infinity's).
inline constexpr double SINGLE_OVERFLOW_THRESHOLD =
    static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;

inline float to_single(double x) {
    if (std::isfinite(x) && std::fabs(x) >= SINGLE_OVERFLOW_THRESHOLD) throw Error::overflow();
    return static_cast<float>(x);
}

}  // namespace trevanqo::automation
