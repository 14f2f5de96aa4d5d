// The Conversions functions against their worked values, which pin the
// rounding points: each Single result is compared exactly, with the float
// nearest to the digits shown, or with the exact value where one is known
// or where the digits are a seven-digit rounding of a float that is not
// the nearest one to them.
#include "reading/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

using namespace Conversions;

// This is the float nearest to pi, about 8.7e-8 above it. Rows use it both as argument and as
// expected result, so it and 180 degrees must convert into each other exactly.
constexpr float SINGLE_PI_F = 3.1415927410125732f;

struct UnaryCase {
    int line;
    const char* function;
    float (*fn)(float);
    float argument;
    float expected;
};

class UnaryConversion : public ::testing::TestWithParam<UnaryCase> {};

// EXPECT_FLOAT_EQ would accept a result up to 4 units in the last place away, enough to hide a
// rounding step that has moved, so the comparison is EXPECT_EQ.
TEST_P(UnaryConversion, GivesTheWorkedValueExactly) {
    const UnaryCase& c = GetParam();
    EXPECT_EQ(c.fn(c.argument), c.expected) << c.function << "(" << c.argument << "), row at line " << c.line;
}

// The heading rows follow 90 minus the heading, in radians and without wrapping: 270 gives 90 -
// 270 = -180 degrees, hence -pi and not +pi. Radians_To_Heading goes back the same way, from -pi/2
// to 90 + 90 = 180.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, UnaryConversion,
    ::testing::Values(
        UnaryCase{__LINE__, "Degrees_To_Miles", Degrees_To_Miles, 1.0f, 69.09397888183594f},
        UnaryCase{__LINE__, "Degrees_To_Miles", Degrees_To_Miles, 0.5f, 34.54699f},
        UnaryCase{__LINE__, "Degrees_To_Miles", Degrees_To_Miles, -1.0f, -69.09398f},
        UnaryCase{__LINE__, "Degrees_To_Miles", Degrees_To_Miles, 180.0f, 12436.916f},
        UnaryCase{__LINE__, "Radians_To_Degrees", Radians_To_Degrees, SINGLE_PI_F, 180.0f},
        // Shown as 57.29578 to seven digits; the float nearest those digits is the next one up.
        UnaryCase{__LINE__, "Radians_To_Degrees", Radians_To_Degrees, 1.0f, 57.2957763671875f},
        UnaryCase{__LINE__, "Degrees_To_Radians", Degrees_To_Radians, 1.0f, 0.017453292f},
        UnaryCase{__LINE__, "Degrees_To_Radians", Degrees_To_Radians, 45.0f, 0.7853982f},
        UnaryCase{__LINE__, "Degrees_To_Radians", Degrees_To_Radians, 180.0f, SINGLE_PI_F},
        UnaryCase{__LINE__, "Radians_To_Miles", Radians_To_Miles, 1.0f, 3958.793f},
        UnaryCase{__LINE__, "Radians_To_Miles", Radians_To_Miles, SINGLE_PI_F, 12436.916f},
        UnaryCase{__LINE__, "Heading_To_Radians", Heading_To_Radians, 0.0f, 1.5707963705062866f},
        UnaryCase{__LINE__, "Heading_To_Radians", Heading_To_Radians, 90.0f, 0.0f},
        UnaryCase{__LINE__, "Heading_To_Radians", Heading_To_Radians, 180.0f, -1.5707963705062866f},
        UnaryCase{__LINE__, "Heading_To_Radians", Heading_To_Radians, 270.0f, -3.1415927410125732f},
        UnaryCase{__LINE__, "Radians_To_Heading", Radians_To_Heading, 0.0f, 90.0f},
        UnaryCase{__LINE__, "Radians_To_Heading", Radians_To_Heading, -1.5707963705062866f, 180.0f}));

TEST(SinglePi, IsTheSingleNearestToPiEverywhere) {
    EXPECT_EQ(SINGLE_PI, 3.1415927410125732);
    // Its residue shows in the cosine of a quarter turn.
    EXPECT_NEAR(std::cos(static_cast<double>(Heading_To_Radians(0.0f))), -4.371139e-8, 1e-14);
}

struct ArcCosCase {
    int line;
    double X;
    double expected;
    double tolerance;  // 0: exact
};

// 0.9999999999999999 is the last double below 1, short of it by 1.1e-16, where the angle is about
// sqrt(2 * 1.1e-16) = 1.49e-8. Rounding weighs heavily that close to the ends, so those two rows
// have a tolerance and the others must match to the last bit.
TEST(ArcCos, GivesTheArccosineStrictlyBetweenZeroAndPi) {
    const ArcCosCase cases[] = {
        {__LINE__, 0.0, 1.5707963267948966, 0},
        {__LINE__, 0.5, 1.0471975511965976, 0},
        {__LINE__, -0.5, 2.0943951023931957, 0},
        {__LINE__, 0.9999999999999999, 1.49e-8, 0.005e-8},
        {__LINE__, -0.9999999999999999, 3.141592638688632, 1e-14},
    };
    for (const ArcCosCase& c : cases) {
        if (c.tolerance == 0) EXPECT_EQ(ArcCos(c.X), c.expected) << "row at line " << c.line;
        else EXPECT_NEAR(ArcCos(c.X), c.expected, c.tolerance) << "row at line " << c.line;
    }
}

// The two failures fit a division by the square root of 1 - X * X: at 1 the root is 0, and at 2 it
// would be taken of -3. 1.0000000000000002 is the next double above 1, so no gap is left between
// the two cases.
TEST(ArcCos, FailsAtPlusMinusOneWithDivisionByZeroAndBeyondWithInvalidCall) {
    struct Row {
        int line;
        double X;
        HRESULT number;
        const char* description;
    };
    const Row rows[] = {
        {__LINE__, 1.0, automation::hresult(0x800A000B), "Division by zero"},
        {__LINE__, -1.0, automation::hresult(0x800A000B), "Division by zero"},
        {__LINE__, 1.0000000000000002, automation::hresult(0x800A0005), "Invalid procedure call or argument"},
        {__LINE__, -1.0000000000000002, automation::hresult(0x800A0005), "Invalid procedure call or argument"},
        {__LINE__, 2.0, automation::hresult(0x800A0005), "Invalid procedure call or argument"},
    };
    for (const Row& r : rows) {
        // The checks inside expect_error do not know the row, so the trace adds it to their
        // messages.
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        expect_error(error_of([&] { ArcCos(r.X); }), r.number, "Trevanqo", r.description);
    }
}

struct HeadingCase {
    int line;
    // North comes first, as in the call. Swapping the two would turn the 36.87 degrees of (4, 3)
    // into 53.13.
    float north, east, expected;
};

class ComponentsToHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(ComponentsToHeading, GivesTheCompassHeadingOfTheVector) {
    const HeadingCase& c = GetParam();
    EXPECT_EQ(Components_To_Heading(c.north, c.east), c.expected)
        << "(" << c.north << ", " << c.east << "), row at line " << c.line;
}

// A zero vector counts as 180, and the sign of a zero east part makes no difference. The range is
// closed at both ends: for (1e8, -1) the true heading is only 5.7e-7 degrees short of 360, too
// close for a float to tell apart, so 360 itself comes back. Code that uses the result must not
// assume it is below 360.
INSTANTIATE_TEST_SUITE_P(WorkedValues, ComponentsToHeading,
                         ::testing::Values(HeadingCase{__LINE__, 1, 0, 0},                 //
                                           HeadingCase{__LINE__, -1, 0, 180},              //
                                           HeadingCase{__LINE__, 0, 0, 180},               //
                                           HeadingCase{__LINE__, 0, -0.0f, 180},           //
                                           HeadingCase{__LINE__, 1, -0.0f, 0},             //
                                           HeadingCase{__LINE__, 0, 1, 90},                //
                                           HeadingCase{__LINE__, 0, -1, 270},              //
                                           HeadingCase{__LINE__, 1, 1, 45},                //
                                           HeadingCase{__LINE__, -1, 1, 135},              //
                                           HeadingCase{__LINE__, -1, -1, 225},             //
                                           HeadingCase{__LINE__, 1, -1, 315},              //
                                           HeadingCase{__LINE__, 4, 3, 36.869900f},        //
                                           HeadingCase{__LINE__, 3, -4, 306.869904f},      //
                                           HeadingCase{__LINE__, 1e8f, 1, 0},              //
                                           HeadingCase{__LINE__, 1e8f, -1, 360}));

TEST(ConversionOverflow, ASingleResultBeyondRangeFailsWithOverflowButInfinityPasses) {
    const auto overflow = [](auto body) {
        expect_error(error_of(body), automation::hresult(0x800A0006), "Trevanqo", "Overflow");
    };
    // The largest float is about 3.4028e38 and a degree is 69.09398 miles, so the argument's limit
    // lies near 4.925e36. 4.9e36 gives 3.386e38 and fits; 4.95e36 gives 3.42e38 and does not.
    EXPECT_NO_THROW(Degrees_To_Miles(4.9e36f));
    overflow([] { Degrees_To_Miles(4.95e36f); });
    overflow([] { Degrees_To_Miles(-4.95e36f); });
    overflow([] { Radians_To_Degrees(3e38f); });
    overflow([] { Radians_To_Miles(1e35f); });
}

TEST(ConversionOverflow, InfinityAndNaNPassThrough) {
    const float inf = std::numeric_limits<float>::infinity();
    // An infinity already in the argument is no overflow, so a range check that refused every
    // infinite result would fail here.
    EXPECT_EQ(Degrees_To_Miles(inf), inf);
    // NaN is unequal to itself, which is why these use isnan. ArcCos must let it through without
    // raising either of its range errors.
    EXPECT_TRUE(std::isnan(Degrees_To_Radians(std::nanf(""))));
    EXPECT_TRUE(std::isnan(ArcCos(std::nan(""))));
}

}  // namespace
}  // namespace trevanqo::testing
