// Navigation between two of the system's readings: the worked values of
// the distance metrics, bearings, relative motion, ETE and VMG, compared
// exactly with the float nearest to the digits shown (or with the exact
// Single where the digits are a seven-digit rounding of another float;
// "about" values with the tolerance their digits imply), and the errors
// with their numbers, sources and descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "automation/numeric.h"
#include "reading/conversions.h"
#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

constexpr auto GC = Distance_GreatCircle;
constexpr auto CB = Distance_CityBlock;
constexpr auto NE = Distance_NaiveEuclidean;
constexpr auto NCB = Distance_NaiveCityBlock;

struct DistanceCase {
    int line;
    Position from, to;
    Distance_Metric_Enum metric;
    float expected;
    float tolerance = 0;  // 0: the nearest float to `expected`, exactly
};

class DistanceTo : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceTo, GivesTheWorkedDistance) {
    const DistanceCase& c = GetParam();
    const float d = reading(c.from)->Distance_To(variant_of(c.to), c.metric);
    if (c.tolerance == 0) EXPECT_EQ(d, c.expected) << "row at line " << c.line;
    else EXPECT_NEAR(d, c.expected, c.tolerance) << "row at line " << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Meridians, DistanceTo,
    ::testing::Values(
        // One degree along a meridian: the Single colatitudes differ by 1.0000012 degrees.
        DistanceCase{__LINE__, {0, 0}, {1, 0}, GC, 69.09406f}, DistanceCase{__LINE__, {0, 0}, {1, 0}, CB, 69.09398f},
        DistanceCase{__LINE__, {0, 0}, {1, 0}, NE, 69.09398f}, DistanceCase{__LINE__, {0, 0}, {1, 0}, NCB, 69.09398f},
        DistanceCase{__LINE__, {45, -90}, {45, -89}, GC, 48.85651f},
        DistanceCase{__LINE__, {45, -90}, {45, -89}, CB, 48.85682f},
        DistanceCase{__LINE__, {45, -90}, {45, -89}, NE, 69.09398f},
        DistanceCase{__LINE__, {45, -90}, {45, -89}, NCB, 69.09398f}));

INSTANTIATE_TEST_SUITE_P(
    Asymmetry, DistanceTo,
    ::testing::Values(DistanceCase{__LINE__, {60, 10}, {61, 12}, GC, 96.96807f},
                      DistanceCase{__LINE__, {61, 12}, {60, 10}, GC, 96.96807f},
                      // City block scales by the starting latitude only.
                      DistanceCase{__LINE__, {60, 10}, {61, 12}, CB, 138.18796f},
                      DistanceCase{__LINE__, {61, 12}, {60, 10}, CB, 136.08882f},
                      DistanceCase{__LINE__, {60, 10}, {61, 12}, NE, 154.49883f},
                      DistanceCase{__LINE__, {60, 10}, {61, 12}, NCB, 207.28194f}));

INSTANTIATE_TEST_SUITE_P(
    AntimeridianAndAntipodes, DistanceTo,
    ::testing::Values(
        // The longitude difference is never wrapped: 359 degrees.
        DistanceCase{__LINE__, {0, 179.5f}, {0, -179.5f}, GC, 69.093f, 0.0005f},
        DistanceCase{__LINE__, {0, 179.5f}, {0, -179.5f}, CB, 24804.738f},
        DistanceCase{__LINE__, {0, 179.5f}, {0, -179.5f}, NE, 24804.738f},
        DistanceCase{__LINE__, {0, 179.5f}, {0, -179.5f}, NCB, 24804.738f},
        // The Single pi keeps the cosine sum a hair above -1.
        DistanceCase{__LINE__, {90, 0}, {-90, 0}, GC, 12436.915f},
        DistanceCase{__LINE__, {90, 0}, {-90, 0}, CB, 12436.916f},
        DistanceCase{__LINE__, {90, 0}, {-90, 0}, NE, 12436.916f},
        DistanceCase{__LINE__, {90, 0}, {-90, 0}, NCB, 12436.916f},
        DistanceCase{__LINE__, {0, 0}, {0, 180}, GC, 12436.915f},
        // Here the sum is exactly -1: half a circle of the Single pi.
        DistanceCase{__LINE__, {-88.5f, 0}, {88.5f, 180}, GC, 12436.916f},
        DistanceCase{__LINE__, {0, 0}, {0, 180}, CB, 12436.916f},
        DistanceCase{__LINE__, {0, 0}, {0, 180}, NE, 12436.916f},
        DistanceCase{__LINE__, {0, 0}, {0, 180}, NCB, 12436.916f}));

// Identical positions. The great-circle sum comes out exactly 1 at 10, 45,
// 51.5 and -33.9 (ArcCos would divide by zero) and a rounding above 1 at
// -88.5 (ArcCos would fail): both mean no distance. On the equator it falls
// a rounding below 1, which leaves a few hundred-thousandths of a mile.
INSTANTIATE_TEST_SUITE_P(
    IdenticalReadings, DistanceTo,
    ::testing::Values(DistanceCase{__LINE__, {10, 20}, {10, 20}, GC, 0.0f},
                      DistanceCase{__LINE__, {45, -90}, {45, -90}, GC, 0.0f},
                      DistanceCase{__LINE__, {51.5f, -0.1f}, {51.5f, -0.1f}, GC, 0.0f},
                      DistanceCase{__LINE__, {-33.9f, 151.2f}, {-33.9f, 151.2f}, GC, 0.0f},
                      DistanceCase{__LINE__, {-88.5f, 0}, {-88.5f, 0}, GC, 0.0f},
                      DistanceCase{__LINE__, {0, 0}, {0, 0}, GC, 0.000059f, 0.0000005f},
                      DistanceCase{__LINE__, {45, -90}, {45, -90}, CB, 0.0f},
                      DistanceCase{__LINE__, {45, -90}, {45, -90}, NE, 0.0f},
                      DistanceCase{__LINE__, {45, -90}, {45, -90}, NCB, 0.0f}));

TEST(GreatCircleClamp, TheSumsAtTheClampPointsAreThoseThatArcCosRejects) {
    using namespace Conversions;
    // Without the clamp these identical readings would fail: check that
    // the sums really are 1 and above 1, so the rows above test the clamp.
    const auto sum = [](float latitude) {
        const double theta = Degrees_To_Radians(automation::to_single(90.0 - latitude));
        return (std::sin(theta) * std::sin(theta)) * std::cos(0.0) + std::cos(theta) * std::cos(theta);
    };
    for (float latitude : {10.0f, 45.0f, 51.5f, -33.9f}) {
        EXPECT_EQ(sum(latitude), 1.0) << latitude;
        expect_error(error_of([&] { ArcCos(sum(latitude)); }), automation::hresult(0x800A000B), "Trevanqo",
                     "Division by zero");
    }
    EXPECT_GT(sum(-88.5f), 1.0);
    EXPECT_LT(sum(0.0f), 1.0);
    // (-88.5, 0) to (88.5, 180): the colatitudes' sines and cosines make -1.
    const double south = Degrees_To_Radians(automation::to_single(90.0 - -88.5));
    const double north = Degrees_To_Radians(automation::to_single(90.0 - 88.5));
    const double half_turn = Degrees_To_Radians(automation::to_single(0.0 - 180.0));
    EXPECT_EQ((std::sin(south) * std::sin(north)) * std::cos(half_turn) + std::cos(south) * std::cos(north), -1.0);
}

TEST(DistanceTo, AnInvalidMetricFailsWithTheMetricError) {
    const Variant to = variant_of({1, 0});
    for (std::int32_t metric : {0, 5, -1, 9}) {
        SCOPED_TRACE(metric);
        expect_metric_error(error_of([&] {
            reading({0, 0})->Distance_To(to, static_cast<Distance_Metric_Enum>(metric));
        }));
    }
    EXPECT_EQ(static_cast<std::int32_t>(automation::hresult(0x80040201)), -2147220991);
}

TEST(DistanceTo, AResultBeyondTheSingleRangeOverflows) {
    // (1e37 degrees) in miles exceeds the Single range.
    expect_error(error_of([] { reading({0, 0})->Distance_To(variant_of({1e37f, 0}), NCB); }),
                 automation::hresult(0x800A0006), "Trevanqo", "Overflow");
}

struct BearingCase {
    int line;
    Position from, to;
    float expected;
};

TEST(BearingTo, IsTheDirectionOfTheDifferenceInThePlaneOfDegrees) {
    const BearingCase cases[] = {
        {__LINE__, {10, 20}, {11, 20}, 0},          {__LINE__, {10, 20}, {9, 20}, 180},
        {__LINE__, {10, 20}, {10, 21}, 90},         {__LINE__, {10, 20}, {10, 19}, 270},
        {__LINE__, {10, 20}, {11, 21}, 45},         {__LINE__, {10, 20}, {9, 21}, 135},
        {__LINE__, {10, 20}, {9, 19}, 225},         {__LINE__, {10, 20}, {11, 19}, 315},
        {__LINE__, {10, 20}, {10.5f, 19}, 296.56506f},
        {__LINE__, {10, 20}, {10, 20}, 180},  // identical readings
        {__LINE__, {0, 179.5f}, {0, -179.5f}, 270},  // the long way round, not wrapped
    };
    for (const BearingCase& c : cases)
        EXPECT_EQ(reading(c.from)->Bearing_To(variant_of(c.to)), c.expected) << "row at line " << c.line;
}

// Relative motion: the columns a row leaves empty are not worked values.
struct MotionCase {
    int line;
    Position T, A;
    std::optional<float> latitude_rate, longitude_rate, speed, direction, vmg;
};

class RelativeMotion : public ::testing::TestWithParam<MotionCase> {};

TEST_P(RelativeMotion, GivesTheWorkedComponentsVelocityAndVMG) {
    const MotionCase& c = GetParam();
    SCOPED_TRACE(::testing::Message() << "row at line " << c.line);
    const Ref<GPS_Reading> T = reading(c.T);
    const Variant A = variant_of(c.A);
    float north = -99, east = -99, speed = -99, direction = -99;
    T->Relative_Motion_Components(A, north, east);
    T->Relative_Velocity(A, speed, direction);
    if (c.latitude_rate) {
        EXPECT_EQ(north, *c.latitude_rate);
    }
    if (c.longitude_rate) {
        EXPECT_EQ(east, *c.longitude_rate);
    }
    if (c.speed) {
        EXPECT_EQ(speed, *c.speed);
    }
    if (c.direction) {
        EXPECT_EQ(direction, *c.direction);
    }
    if (c.vmg) {
        EXPECT_EQ(T->VMG(A), *c.vmg);
    }
}

constexpr std::nullopt_t __ = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, RelativeMotion,
    ::testing::Values(
        // T moving north, A stationary one degree north: the residue of the Single pi.
        MotionCase{__LINE__, {0, 0, 10, 0}, {1, 0, 0, 0}, -10.0f, 4.371139e-7f, 10.0f, 180.0f, -10.0f},
        // A moving north: a hair west of north comes out as 360.
        MotionCase{__LINE__, {0, 0, 0, 0}, {1, 0, 10, 0}, 10.0f, -4.371139e-7f, 10.0f, 360.0f, 10.0f},
        MotionCase{__LINE__, {0, 0, 0, 0}, {0, -1, 10, 270}, 8.742278e-7f, -10.0f, 10.0f, 270.0f, __},
        MotionCase{__LINE__, {0, 0, 10, 90}, {0, 1, 0, 0}, __, __, __, __, -10.0f},
        MotionCase{__LINE__, {0, 0, 10, 270}, {0, -1, 0, 0}, __, __, __, 90.00001f, -10.0f},
        MotionCase{__LINE__, {0, 0, 10, 45}, {0, 0, 5, 90}, -7.071068f, -2.0710676f, 7.368129f, 196.32495f, __},
        // Direction shown as 126.8699 to seven digits: exactly 126.8698959350586.
        MotionCase{__LINE__, {0, 0, 6, 0}, {0, 0, 8, 90}, -6.0f, 8.0f, 10.0f, 126.8698959350586f, __}));

struct EteCase {
    int line;
    Position T, A;
    Time_Metric_Enum time;
    Distance_Metric_Enum distance;
    std::int32_t expected;
};

class Ete : public ::testing::TestWithParam<EteCase> {};

TEST_P(Ete, GivesTheWorkedSeconds) {
    const EteCase& c = GetParam();
    EXPECT_EQ(reading(c.T)->ETE(variant_of(c.A), c.time, c.distance), c.expected) << "row at line " << c.line;
}

constexpr Position NORTHBOUND{0, 0, 10, 0};
constexpr Position ONCOMING{1, 0, 20, 180};   // one degree north, heading south
constexpr Position STILL_AT_ORIGIN{0, 0, 0, 0};
constexpr Position DRAWING_AWAY{1, 0, 10, 0};  // one degree north, heading north

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, Ete,
    ::testing::Values(
        // 69.09406 / 30 * 3600 = 8291.29; the other metrics' 69.09398 gives 8291.28.
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Rendezvous, GC, 8291},
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Rendezvous, CB, 8291},
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Rendezvous, NE, 8291},
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Rendezvous, NCB, 8291},
        // Components -30 and -4.371139e-7: the larger one is negative.
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_AnalyticMax, GC, 100000},
        EteCase{__LINE__, STILL_AT_ORIGIN, {1, 0, 0, 0}, Time_Rendezvous, GC, 100000},
        EteCase{__LINE__, STILL_AT_ORIGIN, {1, 0, 0, 0}, Time_AnalyticMax, GC, 100000},
        EteCase{__LINE__, {0, 0, -5, 0}, {1, 0, 2, 0}, Time_Rendezvous, GC, 100000},
        // Closing speed Degrees_To_Miles(10) = 690.93976.
        EteCase{__LINE__, STILL_AT_ORIGIN, DRAWING_AWAY, Time_AnalyticMax, GC, 360},
        EteCase{__LINE__, STILL_AT_ORIGIN, DRAWING_AWAY, Time_Rendezvous, GC, 24874}));

// Time_AnalyticAvg takes the mean of the two components, Time_Relative the
// relative speed; neither makes up 0 seconds.
INSTANTIATE_TEST_SUITE_P(
    AverageAndRelativeMetrics, Ete,
    ::testing::Values(
        // Components 10 and -4.371139e-7: mean 5 (as a Single), Degrees_To_Miles(5)
        // = 345.4699, so 69.09406 / 345.4699 * 3600 = 720.0; max gives 360 above.
        EteCase{__LINE__, STILL_AT_ORIGIN, DRAWING_AWAY, Time_AnalyticAvg, GC, 720},
        // Relative speed 10: 69.09406 / 10 * 3600 = 24873.86.
        EteCase{__LINE__, STILL_AT_ORIGIN, DRAWING_AWAY, Time_Relative, GC, 24874},
        // Components -30 and -4.371139e-7: a negative mean does not close.
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_AnalyticAvg, GC, 100000},
        // Relative speed 30 whatever the directions.
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Relative, GC, 8291},
        EteCase{__LINE__, NORTHBOUND, ONCOMING, Time_Relative, NCB, 8291},
        // Components -10 and 4.371139e-7: mean -5, where max overflows.
        EteCase{__LINE__, NORTHBOUND, {1, 0, 0, 0}, Time_AnalyticAvg, GC, 100000},
        EteCase{__LINE__, STILL_AT_ORIGIN, {1, 0, 0, 0}, Time_Relative, GC, 100000},
        // Identical positions: a real distance of 0 (the great-circle clamp).
        EteCase{__LINE__, {45, 0, 0, 0}, {45, 0, 10, 0}, Time_Relative, GC, 0},
        EteCase{__LINE__, {45, 0, 0, 0}, {45, 0, 10, 0}, Time_Rendezvous, GC, 0}));

TEST(Ete, RoundsHalvesToEven) {
    // Latitude differences whose naive city-block distance is exactly 0.5
    // and 0.875 miles; over closing speeds of 16 and 4 they take exactly
    // 112.5 and 787.5 seconds.
    struct Row {
        int line;
        float latitude, miles, closing_speed;
        std::int32_t expected;
    };
    const Row rows[] = {
        {__LINE__, 0.00723652076f, 0.5f, 16, 112},
        {__LINE__, 0.0126639111f, 0.875f, 4, 788},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        const Ref<GPS_Reading> T = reading({0, 0, 1, 0});
        const Variant A = variant_of({r.latitude, 0, r.closing_speed - 1, 0});
        ASSERT_EQ(T->Distance_To(A, NCB), r.miles);
        EXPECT_EQ(T->ETE(A, Time_Rendezvous, NCB), r.expected);
    }
}

TEST(Ete, MetricErrorsComeFromTheDistanceFirstThenFromTheTimeMetric) {
    const Ref<GPS_Reading> T = reading(NORTHBOUND);
    const Variant A = variant_of(ONCOMING);
    expect_metric_error(error_of([&] { T->ETE(A, static_cast<Time_Metric_Enum>(0), GC); }));
    expect_metric_error(error_of([&] { T->ETE(A, static_cast<Time_Metric_Enum>(5), GC); }));
    for (std::int32_t time : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(time);
        expect_metric_error(error_of([&] {
            T->ETE(A, static_cast<Time_Metric_Enum>(time), static_cast<Distance_Metric_Enum>(9));
        }));
    }
}

TEST(Ete, SecondsBeyondTheLongRangeOverflow) {
    const auto overflow = [](Position T, Position A, Time_Metric_Enum time) {
        expect_error(error_of([&] { reading(T)->ETE(variant_of(A), time, GC); }), automation::hresult(0x800A0006),
                     "Trevanqo", "Overflow");
    };
    // The larger component is the residue 4.371139e-7: closing speed 0.0000302.
    overflow(NORTHBOUND, {1, 0, 0, 0}, Time_AnalyticMax);
    overflow({0, 0, 0.0001f, 0}, {1, 0, 0, 0}, Time_Rendezvous);
    overflow({0, 0, 0, 0}, {1, 0, 0.0001f, 90}, Time_Relative);
}

TEST(Vmg, IsNegativeWhileTheTwoCloseAndPositiveWhileTheyDrawApart) {
    EXPECT_LT(reading(NORTHBOUND)->VMG(variant_of({1, 0, 0, 0})), 0.0f);
    EXPECT_GT(reading(STILL_AT_ORIGIN)->VMG(variant_of(DRAWING_AWAY)), 0.0f);
}

TEST(Navigation, ChangesNeitherReading) {
    const Ref<GPS_Reading> T = reading({10, 20, 5, 45});
    const Ref<GPS_Reading> A = reading({11, 21, 7, 90});
    const Variant a(A);
    float x = 0, y = 0;
    T->Bearing_To(a);
    T->Distance_To(a, CB);
    T->Relative_Velocity(a, x, y);
    T->ETE(a, Time_AnalyticMax, NE);
    T->VMG(a);
    for (const Ref<GPS_Reading>& r : {T, A}) {
        EXPECT_EQ(r->Id(), -1);
        EXPECT_EQ(r->GMT(), GPS_Reading::DEFAULT_GMT);
    }
    EXPECT_EQ(T->Latitude(), 10);
    EXPECT_EQ(T->Direction(), 45);
    EXPECT_EQ(A->Longitude(), 21);
    EXPECT_EQ(A->Speed(), 7);
}

}  // namespace
}  // namespace trevanqo::testing
