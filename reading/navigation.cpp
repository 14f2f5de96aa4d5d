// Navigation from a reading T (this) to a reading-like object A.
//
// Every step runs in double precision and is rounded to a Single exactly
// where the comments say; those points are part of the results' contract
// (reading/conversions.h). A's properties are read by name at each use, in
// the order and number each method documents, so a host object serves as
// long as it has the properties that a call reads. T's own values come from
// its accessors. No method keeps state or changes either reading, and none
// allocates when A is one of the system's own readings.
#include <cmath>
#include <limits>

#include "automation/numeric.h"
#include "reading/conversions.h"
#include "reading/gps_reading.h"
#include "reading/metric_error.h"
#include "reading/navigation.h"
#include "reading/other_reading.h"

namespace trevanqo {

using automation::Error;
using automation::to_single;
using namespace Conversions;

namespace {

// The time en route when the two do not close.
constexpr std::int32_t NOT_CLOSING_SECONDS = 100000;

struct PositionDifference {
    float dLat;
    float dLon;
};

// A minus T, in degrees, each rounded to a Single; reads A's Latitude,
// then its Longitude. The longitude difference is never wrapped into +-180.
PositionDifference position_difference(const GPS_Reading& T, const OtherReading& A) {
    const float dLat = to_single(A.number(ReadingProperty::Latitude) - T.Latitude());
    const float dLon = to_single(A.number(ReadingProperty::Longitude) - T.Longitude());
    return {dLat, dLon};
}

// The spherical law of cosines on colatitudes; reads A's Longitude, then
// its Latitude. The three angles are Singles in radians.
float great_circle_miles(const GPS_Reading& T, const OtherReading& A) {
    const double dLambda =
        Degrees_To_Radians(to_single(T.Longitude() - A.number(ReadingProperty::Longitude)));
    const double thetaT = Degrees_To_Radians(to_single(90.0 - T.Latitude()));
    const double thetaA = Degrees_To_Radians(to_single(90.0 - A.number(ReadingProperty::Latitude)));
    const double c = (std::sin(thetaT) * std::sin(thetaA)) * std::cos(dLambda) + std::cos(thetaT) * std::cos(thetaA);
    // Identical or nearly identical positions put c at 1 or a rounding
    // above it, where ArcCos divides by zero or fails; opposite ones may put
    // it at -1. Those sums mean an arc of 0 or of half a circle.
    float sigma;
    if (c >= 1.0) sigma = 0.0f;
    else if (c <= -1.0) sigma = static_cast<float>(SINGLE_PI);
    else sigma = to_single(ArcCos(c));
    return Radians_To_Miles(sigma);
}

// Seconds to cover d miles at s, rounded half to even (the default
// rounding mode); beyond the Long range, NaN included: Overflow (6).
std::int32_t seconds_to_cover(float d, float s) {
    const double seconds = ((d / static_cast<double>(s)) * 60.0) * 60.0;
    const double rounded = std::nearbyint(seconds);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        throw Error::overflow();
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

float GPS_Reading::Bearing_To(const Variant& A) const {
    const auto [dLat, dLon] = position_difference(*this, OtherReading(A));
    return Components_To_Heading(dLat, dLon);
}

float GPS_Reading::Distance_To(const Variant& A, Distance_Metric_Enum theMetric) const {
    const OtherReading other(A);
    // Read and rounded before the metric is looked at, whatever it is.
    const auto [dLat, dLon] = position_difference(*this, other);
    switch (theMetric) {
        case Distance_GreatCircle: return great_circle_miles(*this, other);
        case Distance_CityBlock: {
            // Only T's latitude scales the longitude difference, and the
            // angle is not rounded to a Single first.
            const double k = std::cos((Latitude() * SINGLE_PI) / 180.0);
            return Degrees_To_Miles(to_single(std::fabs(dLon * k) + std::fabs(static_cast<double>(dLat))));
        }
        case Distance_NaiveEuclidean: {
            const double lat = dLat, lon = dLon;
            return Degrees_To_Miles(to_single(std::sqrt(lat * lat + lon * lon)));
        }
        case Distance_NaiveCityBlock:
            return Degrees_To_Miles(to_single(std::fabs(static_cast<double>(dLat)) + std::fabs(dLon)));
    }
    throw invalid_metric_error();
}

void navigation::relative_motion_components(const GPS_Reading& T, const Variant& A, Output& Latitude_Rate,
                                            Output& Longitude_Rate) {
    const OtherReading other(A);
    double phiA = Heading_To_Radians(to_single(other.number(ReadingProperty::Direction)));
    const double phiT = Heading_To_Radians(T.Direction());
    Latitude_Rate.write(
        to_single(other.number(ReadingProperty::Speed) * std::sin(phiA) - T.Speed() * std::sin(phiT)));
    // The east component reads A's Direction and Speed again.
    phiA = Heading_To_Radians(to_single(other.number(ReadingProperty::Direction)));
    Longitude_Rate.write(
        to_single(other.number(ReadingProperty::Speed) * std::cos(phiA) - T.Speed() * std::cos(phiT)));
}

void GPS_Reading::Relative_Motion_Components(const Variant& A, float& Latitude_Rate, float& Longitude_Rate) const {
    navigation::Output north(Latitude_Rate), east(Longitude_Rate);
    navigation::relative_motion_components(*this, A, north, east);
}

void navigation::relative_velocity(const GPS_Reading& T, const Variant& A, Output& Speed, Output& Direction) {
    float n = 0, e = 0;
    Output north(n), east(e);
    relative_motion_components(T, A, north, east);
    Direction.write(Components_To_Heading(n, e));
    const double dn = n, de = e;
    Speed.write(to_single(std::sqrt(dn * dn + de * de)));
}

void GPS_Reading::Relative_Velocity(const Variant& A, float& Speed, float& Direction) const {
    navigation::Output speed(Speed), direction(Direction);
    navigation::relative_velocity(*this, A, speed, direction);
}

std::int32_t GPS_Reading::ETE(const Variant& A, Time_Metric_Enum aTimeMetric,
                              Distance_Metric_Enum aDistanceMetric) const {
    // Always first: an invalid distance metric fails whatever the time metric.
    const float d = Distance_To(A, aDistanceMetric);
    float closing_speed = 0;
    switch (aTimeMetric) {
        case Time_Rendezvous:
            closing_speed = to_single(Speed() + OtherReading(A).number(ReadingProperty::Speed));
            break;
        case Time_AnalyticMax:
        case Time_AnalyticAvg: {
            float n = 0, e = 0;
            Relative_Motion_Components(A, n, e);
            // The larger signed component, or the mean of the two, is
            // taken as if it were degrees per hour.
            const float m = aTimeMetric == Time_AnalyticMax ? (n > e ? n : e)
                                                            : to_single((static_cast<double>(n) + e) / 2.0);
            closing_speed = Degrees_To_Miles(m);
            break;
        }
        case Time_Relative: {
            float direction = 0;
            Relative_Velocity(A, closing_speed, direction);
            break;
        }
        default: throw invalid_metric_error();
    }
    if (closing_speed > 0.0f) return seconds_to_cover(d, closing_speed);
    return NOT_CLOSING_SECONDS;
}

float GPS_Reading::VMG(const Variant& A) const {
    float v = 0, delta = 0;
    Relative_Velocity(A, v, delta);
    const float beta = Bearing_To(A);
    const double r = Degrees_To_Radians(to_single(static_cast<double>(beta) - delta));
    return to_single(v * std::cos(r));
}

}  // namespace trevanqo
