// A reading against a host's own object, reached only by property name:
// which properties each operation gets or puts, in which order and how
// often; what a missing property, a null value or a refused put does; and
// which outputs are written when an error strikes part-way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_reading.h"
#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

using Log = std::vector<std::string>;

const Log GETS_POSITION = {"get Latitude", "get Longitude"};
// Latitude and Longitude are each read twice and both reads are logged, so keeping a value between
// them inside the operation would change this sequence.
const Log GETS_GREAT_CIRCLE = {"get Latitude", "get Longitude", "get Longitude", "get Latitude"};
// The first Direction and Speed pair belongs to the north component, the second to the east. The
// partial-output tests rely on this split.
const Log GETS_MOTION = {"get Direction", "get Speed", "get Direction", "get Speed"};

Log concat(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct AccessCase {
    int line;
    const char* call;
    std::function<void(GPS_Reading&, const Variant&)> run;
    Log expected;
};

class ReadsOfA : public ::testing::TestWithParam<AccessCase> {};

TEST_P(ReadsOfA, AreTheDocumentedGetsInOrder) {
    const AccessCase& c = GetParam();
    // Each case gets a fresh host with an empty log, so the entries come from this one call. T is
    // a GPS_Reading and writes to no log, so reads of its own values do not show.
    const Ref<HostReading> host = HostReading::with_reading(1, 2, 3, 4);
    const Ref<GPS_Reading> T = reading({0, 0, 5, 6});
    c.run(*T, Variant(host));
    EXPECT_EQ(host->log, c.expected) << c.call << ", row at line " << c.line;
}

// These receive the by-reference outputs. At namespace scope the lambdas can use them without a
// capture, and their values are not checked.
float out1 = 0, out2 = 0;

// ETE works out the distance first and then reads what its time metric needs: Rendezvous adds one
// get of Speed, the other three add the four motion gets. VMG goes the other way round, motion
// before position. Equals reads each property once.
INSTANTIATE_TEST_SUITE_P(
    Navigation, ReadsOfA,
    ::testing::Values(
        AccessCase{__LINE__, "Bearing_To", [](GPS_Reading& T, const Variant& A) { T.Bearing_To(A); }, GETS_POSITION},
        AccessCase{__LINE__, "Distance_To GC",
                   [](GPS_Reading& T, const Variant& A) { T.Distance_To(A, Distance_GreatCircle); }, GETS_GREAT_CIRCLE},
        AccessCase{__LINE__, "Distance_To CB",
                   [](GPS_Reading& T, const Variant& A) { T.Distance_To(A, Distance_CityBlock); }, GETS_POSITION},
        AccessCase{__LINE__, "Distance_To NE",
                   [](GPS_Reading& T, const Variant& A) { T.Distance_To(A, Distance_NaiveEuclidean); }, GETS_POSITION},
        AccessCase{__LINE__, "Distance_To NCB",
                   [](GPS_Reading& T, const Variant& A) { T.Distance_To(A, Distance_NaiveCityBlock); }, GETS_POSITION},
        AccessCase{__LINE__, "Relative_Motion_Components",
                   [](GPS_Reading& T, const Variant& A) { T.Relative_Motion_Components(A, out1, out2); }, GETS_MOTION},
        AccessCase{__LINE__, "Relative_Velocity",
                   [](GPS_Reading& T, const Variant& A) { T.Relative_Velocity(A, out1, out2); }, GETS_MOTION},
        AccessCase{__LINE__, "ETE Rendezvous GC",
                   [](GPS_Reading& T, const Variant& A) { T.ETE(A, Time_Rendezvous, Distance_GreatCircle); },
                   concat({GETS_GREAT_CIRCLE, {"get Speed"}})},
        AccessCase{__LINE__, "ETE AnalyticMax NCB",
                   [](GPS_Reading& T, const Variant& A) { T.ETE(A, Time_AnalyticMax, Distance_NaiveCityBlock); },
                   concat({GETS_POSITION, GETS_MOTION})},
        AccessCase{__LINE__, "ETE AnalyticAvg CB",
                   [](GPS_Reading& T, const Variant& A) { T.ETE(A, Time_AnalyticAvg, Distance_CityBlock); },
                   concat({GETS_POSITION, GETS_MOTION})},
        AccessCase{__LINE__, "ETE Relative GC",
                   [](GPS_Reading& T, const Variant& A) { T.ETE(A, Time_Relative, Distance_GreatCircle); },
                   concat({GETS_GREAT_CIRCLE, GETS_MOTION})},
        AccessCase{__LINE__, "VMG", [](GPS_Reading& T, const Variant& A) { T.VMG(A); },
                   concat({GETS_MOTION, GETS_POSITION})},
        AccessCase{__LINE__, "Equals", [](GPS_Reading& T, const Variant& A) { T.Equals(A); },
                   {"get Latitude", "get Longitude", "get Direction", "get Speed", "get GMT", "get Locked"}},
        // Errors end the call after the reads that came before them.
        AccessCase{__LINE__, "Distance_To 0",
                   [](GPS_Reading& T, const Variant& A) {
                       // 0 lies outside the metrics 1 to 4, and the position has been read by the
                       // time it is refused. The error is caught here, inside the lambda, so the
                       // log can still be compared afterwards.
                       EXPECT_THROW(T.Distance_To(A, static_cast<Distance_Metric_Enum>(0)), Error);
                   },
                   GETS_POSITION},
        AccessCase{__LINE__, "ETE time 7",
                   [](GPS_Reading& T, const Variant& A) {
                       // The time metric is examined only after the distance is done, so the
                       // position gets appear even for a value that is refused.
                       EXPECT_THROW(T.ETE(A, static_cast<Time_Metric_Enum>(7), Distance_NaiveEuclidean), Error);
                   },
                   GETS_POSITION}));

TEST(HostReading, GivesTheSameResultsAsTheSystemsOwnReading) {
    // Values that are exactly Singles, handed out as doubles by the host.
    const Ref<GPS_Reading> T = reading({60, 10, 6, 0});
    const Variant own = variant_of({61, 12, 8, 90});
    const Variant host(HostReading::with_reading(61, 12, 8, 90));
    // The comparisons are exact, so whether A holds Singles or Doubles must not shift the rounding
    // under any of the metrics.
    for (Distance_Metric_Enum m : {Distance_GreatCircle, Distance_CityBlock, Distance_NaiveEuclidean,
                                   Distance_NaiveCityBlock})
        EXPECT_EQ(T->Distance_To(host, m), T->Distance_To(own, m)) << m;
    EXPECT_EQ(T->Bearing_To(host), T->Bearing_To(own));
    EXPECT_EQ(T->VMG(host), T->VMG(own));
    EXPECT_EQ(T->ETE(host, Time_AnalyticAvg), T->ETE(own, Time_AnalyticAvg));
}

TEST(HostReading, ValuesAreTakenAsTheyComeAndCombinedInDoublePrecision) {
    // A host's Latitude is any number: a Long, a text, a Boolean (-1).
    const Ref<GPS_Reading> T = reading({0, 0});
    const Ref<HostReading> host = HostReading::with_reading(0, 0);
    host->set("Latitude", Variant(std::int32_t{1}));
    EXPECT_EQ(T->Distance_To(Variant(host), Distance_NaiveCityBlock), 69.09398f);
    // True counts as -1, which puts A one degree south of T and turns the bearing to 180. The text
    // "1" below puts it north again, at bearing 0.
    host->set("Latitude", Variant(true));
    EXPECT_EQ(T->Bearing_To(Variant(host)), 180.0f);
    host->set("Latitude", Variant(std::string("1")));
    EXPECT_EQ(T->Bearing_To(Variant(host)), 0.0f);
}

TEST(HostReading, AnObjectLackingSpeedServesEveryCallThatDoesNotReadIt) {
    const Ref<HostReading> host = HostReading::with_reading(1, 0);
    // From here on GetIDsOfNames no longer knows the name, which is how an object without the
    // property answers.
    host->remove("Speed");
    const Variant A(host);
    const Ref<GPS_Reading> T = reading({0, 0});
    EXPECT_EQ(T->Bearing_To(A), 0.0f);
    EXPECT_EQ(T->Distance_To(A), 69.09406f);

    // The calls that read Speed fail with the missing-member error before
    // any output is written.
    float north = 7, east = 8;
    // The north component already needs Speed, so north has to keep its 7 just as east keeps its
    // 8.
    expect_error(error_of([&] { T->Relative_Motion_Components(A, north, east); }), automation::hresult(0x800A01B6),
                 "Trevanqo", "Object doesn't support this property or method");
    EXPECT_EQ(north, 7);
    EXPECT_EQ(east, 8);
    // The log still holds the gets of the calls above. Once it is empty, the next call shows that
    // ETE finishes the distance before it asks for Speed.
    host->log.clear();
    EXPECT_THROW(T->ETE(A, Time_Rendezvous), Error);
    EXPECT_EQ(host->log, concat({GETS_GREAT_CIRCLE}));  // the failing get is not logged: it has no id
}

TEST(HostReading, AVariantWithoutAnObjectFailsWithObjectRequired) {
    const Ref<GPS_Reading> T = reading({0, 0});
    // These are four ways to hold no object: Empty, a number, an object variant set to Nothing,
    // and Null. They must give the same error, and before an output is touched.
    for (const Variant& A : {Variant(), Variant(std::int32_t{5}), Variant::nothing(), Variant::null()}) {
        SCOPED_TRACE(automation::type_name(A.type()));
        expect_error(error_of([&] { T->Bearing_To(A); }), automation::hresult(0x800A01A8), "Trevanqo",
                     "Object required");
        float speed = 3, direction = 4;
        EXPECT_THROW(T->Relative_Velocity(A, speed, direction), Error);
        EXPECT_EQ(speed, 3);
        EXPECT_EQ(direction, 4);
    }
}

TEST(PartialOutputs, AnErrorInTheEastComponentLeavesTheNorthComponentWritten) {
    // The second read of Direction yields a value beyond the Single range.
    const Ref<HostReading> host = HostReading::with_reading(0, 0, 10, 0);
    host->set("Direction", std::vector<Variant>{Variant(0.0), Variant(1e39)});
    float north = 7, east = 8;
    expect_error(error_of([&] { reading({0, 0})->Relative_Motion_Components(Variant(host), north, east); }),
                 automation::hresult(0x800A0006), "Trevanqo", "Overflow");
    // The north component, 10 * cos(0) = 10, is stored before work on the east one begins, and the
    // error does not undo it.
    EXPECT_EQ(north, 10.0f);
    EXPECT_EQ(east, 8.0f);
    // The log ends at the third get: the overflow strikes on the Direction value just read, before
    // Speed is read again.
    EXPECT_EQ(host->log, (Log{"get Direction", "get Speed", "get Direction"}));
}

TEST(PartialOutputs, AnOverflowingRelativeSpeedLeavesTheDirectionWritten) {
    // Components of about 3.18e38 each: the direction is 45, the speed
    // beyond the Single range.
    const Ref<GPS_Reading> T = reading({0, 0, 1.5e38f, 225});
    // T's motion toward 225 is subtracted from A's toward 45, so the speeds add: 3e38 + 1.5e38 =
    // 4.5e38, against a float limit of about 3.4028e38. The direction is the later parameter but
    // is written first.
    float speed = 7, direction = 8;
    expect_error(error_of([&] { T->Relative_Velocity(variant_of({0, 0, 3e38f, 45}), speed, direction); }),
                 automation::hresult(0x800A0006), "Trevanqo", "Overflow");
    EXPECT_EQ(speed, 7.0f);
    EXPECT_NEAR(direction, 45.0f, 0.0001f);
}

TEST(CopyTo, PutsTheSixValuesByNameInOrderWithTheirTypes) {
    const Ref<GPS_Reading> a = reading({35.5f, -78.25f, 12.5f, 180});
    a->GMT(37622.5);
    a->Locked(true);
    const Ref<HostReading> host = HostReading::with_reading(0, 0);
    a->Copy_To(Variant(host));
    EXPECT_EQ(host->log, (Log{"put Latitude", "put Longitude", "put Direction", "put Speed", "put GMT", "put Locked"}));
    ASSERT_EQ(host->put_values.size(), 6u);
    using automation::VarType;
    // The log shows names only, so the types are checked apart: each value must arrive in its
    // declared type and not, for example, as a Double.
    const VarType types[] = {VarType::R4, VarType::R4, VarType::R4, VarType::R4, VarType::Date, VarType::Bool};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(host->put_values[i].type(), types[i]) << i;
    EXPECT_EQ(host->put_values[0].r4(), 35.5f);
    EXPECT_EQ(host->put_values[1].r4(), -78.25f);
    // reading takes the speed before the direction, while Copy_To puts Direction before Speed, so
    // entry 2 is 180 and entry 3 is 12.5.
    EXPECT_EQ(host->put_values[2].r4(), 180.0f);
    EXPECT_EQ(host->put_values[3].r4(), 12.5f);
    EXPECT_EQ(host->put_values[4].date_value(), 37622.5);
    EXPECT_EQ(host->put_values[5].boolean(), true);
    EXPECT_FALSE(host->has("Id"));
}

TEST(CopyTo, IntoAnObjectWithoutSpeedSetsThreeThenFailsAndUndoesNothing) {
    const Ref<GPS_Reading> a = reading({1, 2, 3, 4});
    // Locked is made to differ from the host's False, so that the last check can show that its put
    // never arrived.
    a->Locked(true);
    const Ref<HostReading> host = HostReading::with_reading(0, 0);
    host->remove("Speed");
    expect_error(error_of([&] { a->Copy_To(Variant(host)); }), automation::hresult(0x800A01B6), "Trevanqo",
                 "Object doesn't support this property or method");
    // Speed is fourth in the order, so three puts have gone through when its name is not found,
    // and GMT and Locked are not tried.
    EXPECT_EQ(host->log, (Log{"put Latitude", "put Longitude", "put Direction"}));
    EXPECT_EQ(host->value("Latitude").r4(), 1.0f);
    EXPECT_EQ(host->value("Direction").r4(), 4.0f);
    EXPECT_EQ(host->value("GMT").date_value(), 37622.0);
    EXPECT_EQ(host->value("Locked").boolean(), false);
}

TEST(CopyTo, IntoAReadOnlyObjectFailsAtTheFirstPut) {
    // Like the receiver component, whose six properties have no let.
    const Ref<HostReading> host = HostReading::with_reading(0, 0);
    // read_only needs a property that exists already, so it has to follow with_reading, which sets
    // these six.
    for (const char* name : {"Latitude", "Longitude", "Speed", "Direction", "GMT", "Locked"}) host->read_only(name);
    expect_error(error_of([&] { reading({1, 2})->Copy_To(Variant(host)); }), automation::hresult(0x800A01B6),
                 "Trevanqo", "Object doesn't support this property or method");
    // The host logs a put before refusing it, so the single entry means one attempt and no move on
    // to Longitude.
    EXPECT_EQ(host->log, (Log{"put Latitude"}));
    // The value is still the Double the host was created with; a put that went through would have
    // left a Single.
    EXPECT_EQ(host->value("Latitude").r8(), 0.0);
}

TEST(CopyTo, WithoutAnObjectFailsWithObjectRequired) {
    expect_error(error_of([] { reading({1, 2})->Copy_To(Variant(3.0)); }), automation::hresult(0x800A01A8),
                 "Trevanqo", "Object required");
}

TEST(Equals, AgainstAHostObjectComparesByVariantEquality) {
    const Ref<GPS_Reading> T = reading({35.7f, 0});
    struct Row {
        int line;
        const char* property;
        Variant value;
        bool expected;
    };
    // 35.7f widens to exactly 35.700000762939453125, so that Double and that text equal it, while
    // the Double 35.7 does not: nothing is rounded to a Single before the comparison. In the GMT
    // row, 1.0 / 86400 of a day is one second, enough to make a difference.
    const Row rows[] = {
        {__LINE__, "Latitude", Variant(static_cast<double>(35.7f)), true},
        // A double that is not exactly this reading's Single.
        {__LINE__, "Latitude", Variant(35.7), false},
        {__LINE__, "Latitude", Variant(std::string("35.700000762939453125")), true},
        {__LINE__, "Longitude", Variant(std::int16_t{0}), true},
        {__LINE__, "Longitude", Variant(), true},  // Empty counts as 0
        {__LINE__, "GMT", Variant(37622.0), true},
        {__LINE__, "GMT", Variant(std::int32_t{37622}), true},
        {__LINE__, "GMT", Variant::date(37622.0 + 1.0 / 86400), false},
        {__LINE__, "Locked", Variant(std::int32_t{0}), true},
        {__LINE__, "Locked", Variant(std::int32_t{1}), false},
        // Null And True is null, which counts as False.
        {__LINE__, "Locked", Variant::null(), false},
        {__LINE__, "Speed", Variant::null(), false},
    };
    for (const Row& r : rows) {
        // Apart from the row's own property the host matches T, so that property decides the
        // result. This needs the widened 35.7f; with 35.7, the rows that leave Latitude alone
        // would come out false.
        const Ref<HostReading> host = HostReading::with_reading(static_cast<double>(35.7f), 0);
        host->set(r.property, r.value);
        EXPECT_EQ(T->Equals(Variant(host)), r.expected) << "row at line " << r.line;
        EXPECT_EQ(host->log.size(), 6u) << "row at line " << r.line;
    }
}

TEST(Equals, NullAndFalseIsFalseAndAllSixAreReadAfterAnEarlyMismatch) {
    const Ref<HostReading> host = HostReading::with_reading(99, 0);  // Latitude differs
    // The Latitude comparison gives False and the one with Null gives Null; False And Null is
    // False. The six gets show that Equals reads on after a mismatch instead of stopping early.
    host->set("Locked", Variant::null());
    EXPECT_FALSE(reading({0, 0})->Equals(Variant(host)));
    EXPECT_EQ(host->log.size(), 6u);
}

TEST(Equals, AnObjectWithoutGMTFailsAfterFourReads) {
    const Ref<HostReading> host = HostReading::with_reading(0, 0);
    // GMT is fifth in the order of Equals, so four gets succeed before the name lookup fails, and
    // Locked is not reached.
    host->remove("GMT");
    expect_error(error_of([&] { reading({0, 0})->Equals(Variant(host)); }), automation::hresult(0x800A01B6),
                 "Trevanqo", "Object doesn't support this property or method");
    EXPECT_EQ(host->log, (Log{"get Latitude", "get Longitude", "get Direction", "get Speed"}));
}

}  // namespace
}  // namespace trevanqo::testing
