// The reading's type information as constant data. The dispatch layer
// finds, counts and converts arguments from it, so every parameter is
// declared by reference, as hosts pass it, and the optional metrics carry
// their defaults.
#include "reading/reading_type_info.h"

#include "reading/enums.h"
#include "reading/gps_reading.h"

namespace trevanqo {

using namespace automation;

namespace {

// Short names for the types used in the tables below. Being constexpr, they and the tables are
// fixed at compile time and depend on no start-up order.
constexpr TypeRef VARIANT = types::Variant;
constexpr TypeRef SINGLE = types::Single;
constexpr TypeRef LONG = types::Long;
constexpr TypeRef DATE = types::Date;
constexpr TypeRef BOOLEAN = types::Boolean;
constexpr TypeRef STRING = types::String;
// An enumeration type is referred to by name; DISTANCE_METRIC_ENUM below carries the same text, so
// the two must be renamed together.
constexpr TypeRef DISTANCE_METRIC{TypeKind::Enum, "Distance_Metric_Enum"};
constexpr TypeRef TIME_METRIC{TypeKind::Enum, "Time_Metric_Enum"};

// Shared by Bearing_To and VMG, which take the same single argument.
constexpr ParamInfo ONE_READING[] = {{"A", VARIANT, true}};
// A call that leaves out theMetric gets the default in the last field, Distance_GreatCircle.
constexpr ParamInfo DISTANCE_TO[] = {
    {"A", VARIANT, true},
    {"theMetric", DISTANCE_METRIC, true, true, Distance_GreatCircle},
};
// The two outputs of each are results, written back to the caller.
constexpr ParamInfo RELATIVE_VELOCITY[] = {
    {"A", VARIANT, true}, {"Speed", SINGLE, true, false, 0, true}, {"Direction", SINGLE, true, false, 0, true}};
// In the two output entries `false` makes the argument required, so the 0 after it is no default
// but a filler to reach the last flag, which marks a result.
constexpr ParamInfo RELATIVE_MOTION[] = {
    {"A", VARIANT, true},
    {"Latitude_Rate", SINGLE, true, false, 0, true},
    {"Longitude_Rate", SINGLE, true, false, 0, true}};
// Both metrics are optional, so a call with A alone means Time_Rendezvous over
// Distance_GreatCircle.
constexpr ParamInfo ETE_PARAMS[] = {
    {"A", VARIANT, true},
    {"aTimeMetric", TIME_METRIC, true, true, Time_Rendezvous},
    {"aDistanceMetric", DISTANCE_METRIC, true, true, Distance_GreatCircle},
};
// Not marked as a result although Copy_To changes it: the object behind the variant is written,
// the variant itself is not.
constexpr ParamInfo COPY_TO[] = {{"Destination", VARIANT, true}};
constexpr ParamInfo EQUALS[] = {{"other_reading", VARIANT, true}};
constexpr ParamInfo LOAD_FROM_NMEA[] = {{"theString", STRING, true}};
// The value of each property let, under the name the system gives it.
constexpr ParamInfo NEW_LATITUDE[] = {{"newLatitude", SINGLE, true}};
constexpr ParamInfo NEW_LONGITUDE[] = {{"newLongitude", SINGLE, true}};
constexpr ParamInfo NEW_SPEED[] = {{"newSpeed", SINGLE, true}};
constexpr ParamInfo NEW_DIRECTION[] = {{"newDirection", SINGLE, true}};
constexpr ParamInfo NEW_GMT[] = {{"newGMT", DATE, true}};
constexpr ParamInfo NEW_LOCKED[] = {{"newLocked", BOOLEAN, true}};

constexpr MemberKind GET = MemberKind::PropertyGet;
constexpr MemberKind LET = MemberKind::PropertyPut;
constexpr MemberKind METHOD = MemberKind::Method;

// Each row gives name, dispatch identifier, kind, parameters and result type; a row without the
// last returns nothing. The Get and Let of a property share an identifier and differ in kind:
// 0x68030006 is Latitude for both. Id and XML have a Get only. The identifiers do not follow the
// row order, and hosts may have bound to them when they were built, so adding a row must leave the
// existing numbers alone.
constexpr MemberInfo MEMBERS[] = {
    {"Id", 0x68030007, GET, {}, LONG},
    {"Bearing_To", 0x60030009, METHOD, ONE_READING, SINGLE},
    {"Distance_To", 0x6003000A, METHOD, DISTANCE_TO, SINGLE},
    {"Relative_Velocity", 0x6003000B, METHOD, RELATIVE_VELOCITY},
    {"Relative_Motion_Components", 0x6003000C, METHOD, RELATIVE_MOTION},
    {"ETE", 0x6003000D, METHOD, ETE_PARAMS, LONG},
    {"VMG", 0x6003000E, METHOD, ONE_READING, SINGLE},
    {"Copy_To", 0x6003000F, METHOD, COPY_TO},
    {"Equals", 0x60030010, METHOD, EQUALS, BOOLEAN},
    {"Latitude", 0x68030006, GET, {}, SINGLE},
    {"Latitude", 0x68030006, LET, NEW_LATITUDE},
    {"Longitude", 0x68030005, GET, {}, SINGLE},
    {"Longitude", 0x68030005, LET, NEW_LONGITUDE},
    {"Speed", 0x68030004, GET, {}, SINGLE},
    {"Speed", 0x68030004, LET, NEW_SPEED},
    {"Direction", 0x68030003, GET, {}, SINGLE},
    {"Direction", 0x68030003, LET, NEW_DIRECTION},
    {"GMT", 0x68030002, GET, {}, DATE},
    {"GMT", 0x68030002, LET, NEW_GMT},
    {"Locked", 0x68030001, GET, {}, BOOLEAN},
    {"Locked", 0x68030001, LET, NEW_LOCKED},
    {"Load_from_NMEA", 0x60030011, METHOD, LOAD_FROM_NMEA, BOOLEAN},
    {"XML", 0x68030000, GET, {}, STRING},
};

// Dual and not dispatch-only: hosts can call through the vtable as well as by dispatch identifier.
constexpr InterfaceInfo INTERFACE{
    .name = "_GPS_Reading",
    .guid = _GPS_Reading::iid,
    .dual = true,
    .dispatch_only = false,
    .hidden = true,
    .nonextensible = true,
    .oleautomation = true,
    .members = MEMBERS,
};

// The null default_source is what states that the class has no event interface.
constexpr CoclassInfo CLASS{
    .name = "GPS_Reading",
    .guid = GPS_Reading::clsid,
    .creatable = true,
    .default_interface = &INTERFACE,
    .default_source = nullptr,
};

// The values come from the enumeration itself, so the listed numbers cannot drift from those the
// methods switch on.
constexpr EnumMember DISTANCE_METRICS[] = {
    {"Distance_GreatCircle", Distance_GreatCircle},
    {"Distance_CityBlock", Distance_CityBlock},
    {"Distance_NaiveEuclidean", Distance_NaiveEuclidean},
    {"Distance_NaiveCityBlock", Distance_NaiveCityBlock},
};
constexpr EnumMember TIME_METRICS[] = {
    {"Time_Rendezvous", Time_Rendezvous},
    {"Time_AnalyticMax", Time_AnalyticMax},
    {"Time_AnalyticAvg", Time_AnalyticAvg},
    {"Time_Relative", Time_Relative},
};

constexpr EnumInfo DISTANCE_METRIC_ENUM{"Distance_Metric_Enum", DISTANCE_METRIC_ENUM_GUID, DISTANCE_METRICS};
constexpr EnumInfo TIME_METRIC_ENUM{"Time_Metric_Enum", TIME_METRIC_ENUM_GUID, TIME_METRICS};

}  // namespace

// These return references to constants with static storage, valid for the whole run and the same
// object on each call.
const InterfaceInfo& gps_reading_interface_info() { return INTERFACE; }
const CoclassInfo& gps_reading_class_info() { return CLASS; }
const EnumInfo& distance_metric_enum_info() { return DISTANCE_METRIC_ENUM; }
const EnumInfo& time_metric_enum_info() { return TIME_METRIC_ENUM; }

// The same object as gps_reading_interface_info() returns, so a change to MEMBERS reaches both.
const InterfaceInfo& GPS_Reading::type_info() { return INTERFACE; }

}  // namespace trevanqo
