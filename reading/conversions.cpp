/*
 * Converts angles, headings and arc lengths with short double-precision formulas, most of them
 * rounded by to_single on return. Functions that build on another one pass it a Single, so the
 * intermediate rounding is part of the result.
 */
#include "reading/conversions.h"

#include <cmath>

#include "automation/error.h"
#include "automation/numeric.h"

namespace trevanqo::Conversions {

using automation::Error;
using automation::to_single;

namespace {
constexpr double FEET_PER_NAUTICAL_MILE = 6080.27;
constexpr double FEET_PER_STATUTE_MILE = 5280.0;
constexpr double NAUTICAL_MILES_PER_DEGREE = 60.0;
}  // namespace

float Degrees_To_Miles(float x) {
    return to_single(((x * NAUTICAL_MILES_PER_DEGREE) * FEET_PER_NAUTICAL_MILE) / FEET_PER_STATUTE_MILE);
}

float Radians_To_Miles(float x) { return Degrees_To_Miles(Radians_To_Degrees(x)); }

double ArcCos(double X) {
    const double t = -X * X + 1.0;
    if (t < 0.0) throw Error::invalid_procedure_call();  // square root of a negative number
    const double s = std::sqrt(t);
    if (s == 0.0) throw Error::division_by_zero();
    // For X = 0.5, s is about 0.8660 and q about -0.5774; the arctangent -0.5236 plus pi/2 gives
    // 1.0472, or 60 degrees.
    const double q = -X / s;
    return std::atan(q) + (std::atan(1.0) + std::atan(1.0));
}

float Radians_To_Heading(float x) { return to_single(90.0 - ((x * 180.0) / SINGLE_PI)); }

float Heading_To_Radians(float x) { return to_single(((90.0 - x) * SINGLE_PI) / 180.0); }

float Degrees_To_Radians(float x) { return to_single((x * SINGLE_PI) / 180.0); }

float Radians_To_Degrees(float x) { return to_single((x * 180.0) / SINGLE_PI); }

float Components_To_Heading(float north, float east) {
    // The test of east comes before the division, so this never divides by zero.
    if (east == 0.0f) return north > 0.0f ? 0.0f : 180.0f;
    const float angle = to_single(std::atan(static_cast<double>(north) / east));
    const float heading = Radians_To_Heading(angle);
    // The arctangent cannot tell a vector from its opposite, so western ones need a half turn:
    // north 1, east -1 gives -45 degrees, heading 135, then 315.
    if (east < 0.0f) return to_single(heading + 180.0);
    return heading;
}

}  // namespace trevanqo::Conversions
