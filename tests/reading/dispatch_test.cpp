// The reading through the dispatch interface: its type information, calls
// by name and by dispatch identifier, optional defaults, the dispatch
// layer's refusals, errors as result codes with error info, and by-
// reference outputs, including those written before an error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "automation/late_bound.h"
#include "host_reading.h"
#include "reading/reading_type_info.h"
#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

using namespace automation;

// Early-bound clients of a dual interface call by position, so the order of the rows is a contract
// of its own: moving a member breaks them even if its name and identifier stay the same.
TEST(TypeInfo, ListsTheMembersInSlotOrderWithTheirIdentifiers) {
    struct Row {
        const char* name;
        DISPID id;
        MemberKind kind;
        std::size_t params;
        TypeKind result;
    };
    constexpr MemberKind G = MemberKind::PropertyGet, L = MemberKind::PropertyPut, M = MemberKind::Method;
    // The get and the let of a property are separate members that share one identifier, as the two
    // Latitude rows share 0x68030006, and kind tells them apart. The let has one parameter, the
    // new value, and no result.
    const Row expected[] = {
        {"Id", 0x68030007, G, 0, TypeKind::Long},
        {"Bearing_To", 0x60030009, M, 1, TypeKind::Single},
        {"Distance_To", 0x6003000A, M, 2, TypeKind::Single},
        {"Relative_Velocity", 0x6003000B, M, 3, TypeKind::Void},
        {"Relative_Motion_Components", 0x6003000C, M, 3, TypeKind::Void},
        {"ETE", 0x6003000D, M, 3, TypeKind::Long},
        {"VMG", 0x6003000E, M, 1, TypeKind::Single},
        {"Copy_To", 0x6003000F, M, 1, TypeKind::Void},
        {"Equals", 0x60030010, M, 1, TypeKind::Boolean},
        {"Latitude", 0x68030006, G, 0, TypeKind::Single},
        {"Latitude", 0x68030006, L, 1, TypeKind::Void},
        {"Longitude", 0x68030005, G, 0, TypeKind::Single},
        {"Longitude", 0x68030005, L, 1, TypeKind::Void},
        {"Speed", 0x68030004, G, 0, TypeKind::Single},
        {"Speed", 0x68030004, L, 1, TypeKind::Void},
        {"Direction", 0x68030003, G, 0, TypeKind::Single},
        {"Direction", 0x68030003, L, 1, TypeKind::Void},
        {"GMT", 0x68030002, G, 0, TypeKind::Date},
        {"GMT", 0x68030002, L, 1, TypeKind::Void},
        {"Locked", 0x68030001, G, 0, TypeKind::Boolean},
        {"Locked", 0x68030001, L, 1, TypeKind::Void},
        {"Load_from_NMEA", 0x60030011, M, 1, TypeKind::Boolean},
        {"XML", 0x68030000, G, 0, TypeKind::String},
    };
    const InterfaceInfo& info = GPS_Reading::type_info();
    // Addresses are compared here: both functions must hand out the same object, not two equal
    // ones.
    EXPECT_EQ(&info, &gps_reading_interface_info());
    EXPECT_EQ(info.name, "_GPS_Reading");
    EXPECT_EQ(info.guid, _GPS_Reading::iid);
    EXPECT_TRUE(info.dual && info.hidden && info.nonextensible && info.oleautomation);
    EXPECT_FALSE(info.dispatch_only);
    // This check is fatal because the loop indexes expected by slot number, and a longer member
    // list would run past the table.
    ASSERT_EQ(info.members.size(), std::size(expected));
    for (std::size_t i = 0; i < info.members.size(); ++i) {
        const MemberInfo& m = info.members[i];
        SCOPED_TRACE(::testing::Message() << "slot " << i << " " << expected[i].name);
        EXPECT_EQ(m.name, expected[i].name);
        EXPECT_EQ(m.id, expected[i].id);
        EXPECT_EQ(m.kind, expected[i].kind);
        EXPECT_EQ(m.params.size(), expected[i].params);
        EXPECT_EQ(m.result.kind, expected[i].result);
        for (const ParamInfo& p : m.params) EXPECT_TRUE(p.by_ref) << p.name;  // hosts pass every argument by reference
    }
}

TEST(TypeInfo, DeclaresTheParametersOfTheMethods) {
    struct Row {
        const char* member;
        std::vector<std::string> names;
        std::vector<TypeKind> types;
    };
    const Row rows[] = {
        {"Bearing_To", {"A"}, {TypeKind::Variant}},
        {"Distance_To", {"A", "theMetric"}, {TypeKind::Variant, TypeKind::Enum}},
        {"Relative_Velocity", {"A", "Speed", "Direction"}, {TypeKind::Variant, TypeKind::Single, TypeKind::Single}},
        {"Relative_Motion_Components",
         {"A", "Latitude_Rate", "Longitude_Rate"},
         {TypeKind::Variant, TypeKind::Single, TypeKind::Single}},
        {"ETE", {"A", "aTimeMetric", "aDistanceMetric"}, {TypeKind::Variant, TypeKind::Enum, TypeKind::Enum}},
        {"VMG", {"A"}, {TypeKind::Variant}},
        {"Copy_To", {"Destination"}, {TypeKind::Variant}},
        {"Equals", {"other_reading"}, {TypeKind::Variant}},
        {"Load_from_NMEA", {"theString"}, {TypeKind::String}},
    };
    for (const Row& row : rows) {
        const MemberInfo* m = nullptr;
        // The search does not stop at a match, so the last one wins. That is enough here, since
        // the rows name methods and a method's name occurs once; a property with a let would be
        // found twice.
        for (const MemberInfo& candidate : GPS_Reading::type_info().members)
            if (candidate.name == row.member) m = &candidate;
        ASSERT_NE(m, nullptr) << row.member;
        ASSERT_EQ(m->params.size(), row.names.size()) << row.member;
        for (std::size_t i = 0; i < row.names.size(); ++i) {
            EXPECT_EQ(m->params[i].name, row.names[i]) << row.member;
            EXPECT_EQ(m->params[i].type.kind, row.types[i]) << row.member << " " << row.names[i];
        }
    }
    // Slots 2 and 5 are Distance_To and ETE in the order that the slot test pins, so a reordering
    // breaks these lines too. The default of 1 is the first member of each enumeration,
    // Distance_GreatCircle and Time_Rendezvous.
    const auto& distance = GPS_Reading::type_info().members[2];
    EXPECT_EQ(distance.params[1].type.name, "Distance_Metric_Enum");
    EXPECT_TRUE(distance.params[1].optional);
    EXPECT_EQ(distance.params[1].default_value, 1);
    const auto& ete = GPS_Reading::type_info().members[5];
    EXPECT_EQ(ete.params[1].type.name, "Time_Metric_Enum");
    EXPECT_EQ(ete.params[2].type.name, "Distance_Metric_Enum");
    EXPECT_TRUE(ete.params[1].optional && ete.params[2].optional);
    EXPECT_EQ(ete.params[1].default_value, 1);
    EXPECT_EQ(ete.params[2].default_value, 1);
    EXPECT_FALSE(ete.params[0].optional);
}

TEST(TypeInfo, DescribesTheClassAndTheMetricEnumerations) {
    const CoclassInfo& c = gps_reading_class_info();
    EXPECT_EQ(c.name, "GPS_Reading");
    EXPECT_EQ(c.guid, GPS_Reading::clsid);
    EXPECT_TRUE(c.creatable);
    EXPECT_EQ(c.default_interface, &GPS_Reading::type_info());
    // Null means that the class has no default event interface.
    EXPECT_EQ(c.default_source, nullptr);

    const EnumInfo& d = distance_metric_enum_info();
    EXPECT_EQ(d.name, "Distance_Metric_Enum");
    EXPECT_EQ(d.guid.to_string(), "{88E93C77-64DF-405E-A818-0F9FB7E514A1}");
    ASSERT_EQ(d.members.size(), 4u);
    EXPECT_EQ(d.members[0].name, "Distance_GreatCircle");
    EXPECT_EQ(d.members[3].name, "Distance_NaiveCityBlock");
    // The values start at 1, so index i holds i + 1 and a metric left at 0 is not a valid member.
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(d.members[i].value, i + 1);

    const EnumInfo& t = time_metric_enum_info();
    EXPECT_EQ(t.name, "Time_Metric_Enum");
    EXPECT_EQ(t.guid.to_string(), "{36F3C39E-9AAE-4A4D-8BD6-E8E8A8EBED9E}");
    ASSERT_EQ(t.members.size(), 4u);
    const char* names[] = {"Time_Rendezvous", "Time_AnalyticMax", "Time_AnalyticAvg", "Time_Relative"};
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.members[i].name, names[i]);
        EXPECT_EQ(t.members[i].value, i + 1);
    }
}

// A call through Invoke, with the error info it leaves.
struct CallResult {
    HRESULT hr;
    Variant value;
    // Filled only when hr is a failure; it stays empty after a call that succeeded.
    std::optional<Error> error;
};

// args is a copy of the caller's vector, so results reach the caller only through variants made
// with by_ref, which point at variants outside the vector.
CallResult invoke(Dispatch& object, DISPID id, std::uint16_t flags, std::vector<Variant> args) {
    CallResult r{};
    r.hr = object.Invoke(id, flags, args.data(), args.size(), &r.value);
    // The error info is fetched at once, before another call can clear or replace it;
    // HostReading::Invoke, for one, begins by clearing it.
    if (failed(r.hr)) r.error = take_error_info(r.hr);
    return r;
}

// The check is non-fatal because a fatal gtest assertion cannot be used in a function that returns
// a value. id therefore starts as DISPID_UNKNOWN, to have a defined value if the lookup fails.
DISPID id_of(Dispatch& object, const char* name) {
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object.GetIDsOfNames(name, std::strlen(name), &id), S_OK) << name;
    return id;
}

TEST(Invoke, NamesAreFoundWithoutRegardToCaseAndIdentifiersReachTheSameMembers) {
    const Ref<GPS_Reading> T = reading({0, 0});
    EXPECT_EQ(id_of(*T, "distance_to"), 0x6003000A);
    EXPECT_EQ(id_of(*T, "LOAD_FROM_NMEA"), 0x60030011);
    DISPID id = 0;
    EXPECT_EQ(T->GetIDsOfNames("Altitude", 8, &id), DISP_E_UNKNOWNNAME);

    // A lies one degree north of T, so with metric 2 both calls must give the miles in one degree,
    // 69.09398.
    const Variant A = variant_of({1, 0});
    const CallResult by_id = invoke(*T, 0x6003000A, DISPATCH_METHOD, {A, Variant(std::int32_t{2})});
    const CallResult by_name = invoke(*T, id_of(*T, "Distance_To"), DISPATCH_METHOD, {A, Variant(std::int32_t{2})});
    ASSERT_EQ(by_id.hr, S_OK);
    EXPECT_EQ(by_id.value.type(), VarType::R4);
    EXPECT_EQ(by_id.value.r4(), 69.09398f);
    EXPECT_EQ(by_name.value.r4(), 69.09398f);
}

TEST(Invoke, OmittedMetricsDefaultToGreatCircleAndRendezvous) {
    const Ref<GPS_Reading> T = reading({0, 0, 10, 0});
    Variant A = variant_of({1, 0, 20, 180});
    // Metric 2 gives 69.09398 for the same positions, so the digits 69.09406 show that the omitted
    // metric was taken as 1.
    EXPECT_EQ(call_method(*T, "Distance_To", std::span<Variant>(&A, 1)).r4(), 69.09406f);
    const Variant ete = call_method(*T, "ETE", std::span<Variant>(&A, 1));
    EXPECT_EQ(ete.type(), VarType::I4);
    // The readings move toward each other at 10 and 20, so the time is 69.09406 / 30 hours, about
    // 8291.3 seconds, returned as a Long.
    EXPECT_EQ(ete.i4(), 8291);
    // Only the distance metric is omitted now. The result differs from 8291, which shows that the
    // time metric passed in was used.
    std::vector<Variant> time_only = {A, Variant(std::int32_t{2})};
    EXPECT_EQ(call_method(*T, "ETE", time_only).i4(), 100000);
}

TEST(Invoke, TheDispatchLayerRefusesBadCallsBeforeTheMemberRuns) {
    const Ref<GPS_Reading> T = reading({0, 0});
    // The host object serves as a witness: Distance_To and ETE begin by reading A's Latitude, so
    // an empty log proves that the member never started.
    const Ref<HostReading> host = HostReading::with_reading(1, 0);
    const Variant A(host);
    struct Row {
        int line;
        DISPID id;
        std::uint16_t flags;
        std::vector<Variant> args;
        HRESULT expected;
    };
    // Distance_To requires A and takes one more argument, ETE two more. A metric must convert to a
    // Long, at most 2147483647, so 3e9 overflows while a text that is no number is a type
    // mismatch. A Latitude must fit a Single, so 1e39 overflows there.
    const Row rows[] = {
        {__LINE__, 0x6003000A, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        {__LINE__, 0x6003000A, DISPATCH_METHOD, {A, Variant(std::int32_t{1}), Variant(std::int32_t{1})},
         DISP_E_BADPARAMCOUNT},
        {__LINE__, 0x6003000D, DISPATCH_METHOD, {A, Variant(std::int32_t{1}), Variant(std::int32_t{1}), A},
         DISP_E_BADPARAMCOUNT},
        {__LINE__, 0x6003000A, DISPATCH_METHOD, {A, Variant("great circle")}, DISP_E_TYPEMISMATCH},
        {__LINE__, 0x6003000A, DISPATCH_METHOD, {A, Variant(3e9)}, DISP_E_OVERFLOW},
        {__LINE__, 0x68030006, DISPATCH_PROPERTYPUT, {Variant("north")}, DISP_E_TYPEMISMATCH},
        {__LINE__, 0x68030006, DISPATCH_PROPERTYPUT, {Variant(1e39)}, DISP_E_OVERFLOW},
        {__LINE__, 0x68030007, DISPATCH_PROPERTYPUT, {Variant(std::int32_t{5})}, DISP_E_MEMBERNOTFOUND},  // Id has no let
        {__LINE__, 0x68030000, DISPATCH_PROPERTYPUT, {Variant("<x/>")}, DISP_E_MEMBERNOTFOUND},
        {__LINE__, 0x12345, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const Row& r : rows) {
        host->log.clear();
        EXPECT_EQ(invoke(*T, r.id, r.flags, r.args).hr, r.expected) << "row at line " << r.line;
        EXPECT_TRUE(host->log.empty()) << "row at line " << r.line;
    }
    // A refused let must leave the old value in place. The Id is -1 as long as nothing has been
    // loaded into the reading.
    EXPECT_EQ(T->Latitude(), 0.0f);
    EXPECT_EQ(T->Id(), -1);
}

TEST(Invoke, PropertiesGetAndLetThroughTheDeclaredTypes) {
    const Ref<GPS_Reading> T = GPS_Reading::create();
    const Variant t(T);
    put_property(t, "Latitude", Variant("35.5"));  // a text converts by the locale's rules
    put_property(t, "longitude", Variant(std::int16_t{-78}));
    put_property(t, "GMT", Variant(37622.5));
    put_property(t, "Locked", Variant(std::int32_t{1}));
    EXPECT_EQ(T->Latitude(), 35.5f);
    EXPECT_EQ(T->Longitude(), -78.0f);
    EXPECT_EQ(T->GMT(), 37622.5);
    EXPECT_TRUE(T->Locked());
    const Variant lat = get_property(t, "Latitude");
    EXPECT_EQ(lat.type(), VarType::R4);
    const Variant gmt = get_property(t, "GMT");
    EXPECT_EQ(gmt.type(), VarType::Date);
    const Variant locked = get_property(t, "Locked");
    EXPECT_EQ(locked.type(), VarType::Bool);
    // A Boolean variant holds True as -1, all bits set, although the value put was the Long 1.
    EXPECT_EQ(locked.i2(), -1);
    EXPECT_EQ(get_property(t, "Id").i4(), -1);
    EXPECT_EQ(get_property(t, "Id").type(), VarType::I4);

    // The reading is still locked by the put above, and the load goes through all the same. Id
    // takes the first field, 9.
    Variant text("9,1,2,3,4,37622,0");
    const Variant loaded = call_method(t, "Load_from_NMEA", std::span<Variant>(&text, 1));
    EXPECT_EQ(loaded.type(), VarType::Bool);
    EXPECT_TRUE(loaded.boolean());
    EXPECT_EQ(get_property(t, "Id").i4(), 9);
    EXPECT_EQ(get_property(t, "XML").type(), VarType::String);
}

TEST(Invoke, ErrorsBecomeResultCodesWithTheirErrorInfo) {
    const Ref<GPS_Reading> T = reading({0, 0, 10, 0});
    const Variant A = variant_of({1, 0});
    // 0 is a proper Long, so the dispatch layer lets it pass, and it is the member that raises the
    // error for a metric outside 1 to 4.
    CallResult r = invoke(*T, 0x6003000A, DISPATCH_METHOD, {A, Variant(std::int32_t{0})});
    EXPECT_EQ(static_cast<std::uint32_t>(r.hr), 0x80040201u);
    expect_metric_error(r.error);

    // At the closing speed noted here, 69.09406 miles take about 8.2e9 seconds, beyond the Long
    // limit of 2147483647.
    r = invoke(*T, 0x6003000D, DISPATCH_METHOD, {A, Variant(std::int32_t{2})});  // closing speed 0.0000302
    EXPECT_EQ(static_cast<std::uint32_t>(r.hr), 0x800A0006u);
    expect_error(r.error, E_OVERFLOW, "Trevanqo", "Overflow");

    // A is declared as a Variant, so a number passes the dispatch layer and fails only when the
    // member needs an object in it.
    r = invoke(*T, 0x60030009, DISPATCH_METHOD, {Variant(std::int32_t{3})});
    expect_error(r.error, E_OBJECT_REQUIRED, "Trevanqo", "Object required");

    // Identical readings: no longer an error.
    r = invoke(*T, 0x6003000A, DISPATCH_METHOD, {variant_of({0, 0, 0, 0})});
    EXPECT_EQ(r.hr, S_OK);
}

TEST(Invoke, AReadingPassedThroughInvokeServesAsA) {
    const Ref<GPS_Reading> a = reading({60, 10, 5, 45});
    const Ref<GPS_Reading> b = GPS_Reading::create();
    Variant destination(b);
    // The variant refers to b and does not copy its values, so Copy_To changes b itself, which the
    // Equals call then confirms.
    call_method(*a, "Copy_To", std::span<Variant>(&destination, 1));
    Variant other(a);
    EXPECT_TRUE(call_method(*b, "Equals", std::span<Variant>(&other, 1)).boolean());
    EXPECT_EQ(call_method(*b, "Equals", std::span<Variant>(&other, 1)).type(), VarType::Bool);
    // A passed by reference, as hosts pass it.
    Variant to = variant_of({61, 12});
    // The argument points at another variant, so the members have to follow it before they reach
    // the object.
    std::vector<Variant> args = {Variant::by_ref(to)};
    EXPECT_EQ(call_method(*a, "Distance_To", args).r4(), 96.96807f);
    EXPECT_EQ(call_method(*a, "Bearing_To", args).r4(), a->Bearing_To(to));
}

TEST(ByReferenceOutputs, AreWrittenBackToTheCallersVariants) {
    const Ref<GPS_Reading> T = reading({0, 0, 10, 45});
    // north starts as a Long and the others as Empty. An output is replaced together with its
    // type, so each comes back as a Single.
    Variant north(std::int32_t{7}), east, speed, direction;
    std::vector<Variant> args = {variant_of({0, 0, 5, 90}), Variant::by_ref(north), Variant::by_ref(east)};
    ASSERT_EQ(invoke(*T, 0x6003000C, DISPATCH_METHOD, args).hr, S_OK);
    EXPECT_EQ(north.type(), VarType::R4);
    // T moves at 10 toward 45, that is 7.071 north and 7.071 east; A moves at 5 toward 90, that is
    // 0 and 5. The outputs are A minus T: -7.071 and -2.071.
    EXPECT_EQ(north.r4(), -7.071068f);
    EXPECT_EQ(east.r4(), -2.0710676f);

    args = {variant_of({0, 0, 5, 90}), Variant::by_ref(speed), Variant::by_ref(direction)};
    ASSERT_EQ(invoke(*T, 0x6003000B, DISPATCH_METHOD, args).hr, S_OK);
    // These are the same two components as a vector: its length is sqrt(50 + 4.289) = 7.368 and it
    // points to 180 + atan(2.071 / 7.071) = 196.32 degrees.
    EXPECT_EQ(speed.r4(), 7.368129f);
    EXPECT_EQ(direction.r4(), 196.32495f);

    // Outputs passed by value receive nothing.
    Variant by_value(1.0f);
    args = {variant_of({0, 0, 5, 90}), by_value, by_value};
    ASSERT_EQ(invoke(*T, 0x6003000B, DISPATCH_METHOD, args).hr, S_OK);
    EXPECT_EQ(args[1].r4(), 1.0f);
}

TEST(ByReferenceOutputs, ThoseWrittenBeforeAnErrorAreHandedBackAndTheOthersKeepTheirValues) {
    // Relative_Motion_Components: the second read of Direction overflows,
    // after the north component was written.
    const Ref<HostReading> host = HostReading::with_reading(0, 0, 10, 0);
    // Direction is read once for each component. The first get gives 0, so north becomes 10 *
    // cos(0) = 10; the second gives 1e39, which no Single can hold. The value already written has
    // to reach the caller although Invoke fails.
    host->set("Direction", std::vector<Variant>{Variant(0.0), Variant(1e39)});
    Variant north(7.0f), east(8.0f);
    std::vector<Variant> args = {Variant(host), Variant::by_ref(north), Variant::by_ref(east)};
    CallResult r = invoke(*reading({0, 0}), 0x6003000C, DISPATCH_METHOD, args);
    expect_error(r.error, E_OVERFLOW, "Trevanqo", "Overflow");
    EXPECT_EQ(north.r4(), 10.0f);
    EXPECT_EQ(east.r4(), 8.0f);

    // Relative_Velocity: the speed overflows after the direction was written.
    Variant speed(7.0f), direction(8.0f);
    // T's motion toward 225 is subtracted from A's toward 45, so the speeds add up to 4.5e38,
    // above the float limit of about 3.4028e38. Each component is only about 3.18e38 and still
    // fits, which is why the direction can be worked out.
    args = {variant_of({0, 0, 3e38f, 45}), Variant::by_ref(speed), Variant::by_ref(direction)};
    r = invoke(*reading({0, 0, 1.5e38f, 225}), 0x6003000B, DISPATCH_METHOD, args);
    expect_error(r.error, E_OVERFLOW, "Trevanqo", "Overflow");
    EXPECT_EQ(speed.r4(), 7.0f);
    EXPECT_NEAR(direction.r4(), 45.0f, 0.0001f);

    // A fails before anything is written.
    speed = Variant(7.0f);
    direction = Variant(8.0f);
    args = {Variant(), Variant::by_ref(speed), Variant::by_ref(direction)};
    r = invoke(*reading({0, 0}), 0x6003000B, DISPATCH_METHOD, args);
    expect_error(r.error, E_OBJECT_REQUIRED, "Trevanqo", "Object required");
    EXPECT_EQ(speed.r4(), 7.0f);
    EXPECT_EQ(direction.r4(), 8.0f);
}

}  // namespace
}  // namespace trevanqo::testing
