// The type information of GPS: the interface _GPS, the event interface
// __GPS, the enumeration GPS_MODE and the class. Constant data with no
// behaviour behind it (the bindings are in gps_dispatch_bindings.cpp), so
// the type library generator links it without the receiver.
#include "component/gps_type_info.h"

#include "component/gps.h"

namespace trevanqo {

using namespace automation;
using enum MemberKind;

namespace {

constexpr TypeRef SINGLE = types::Single;
constexpr TypeRef DATE = types::Date;
constexpr TypeRef STRING = types::String;
constexpr TypeRef BOOLEAN = types::Boolean;
constexpr TypeRef INTEGER = types::Integer;
// Refers to the enumeration by name, so the text must stay equal to the name given in MODE_ENUM
// below.
constexpr TypeRef MODE{TypeKind::Enum, "GPS_MODE"};
constexpr TypeRef READING{TypeKind::Interface, "GPS_Reading"};

// The parameter lists are named arrays because the member rows only refer to them and need storage
// that lasts as long as the tables.
constexpr ParamInfo NEW_MODE[] = {{"newMode", MODE, true}};
constexpr ParamInfo NEW_SETTINGS[] = {{"newSettings", STRING, true}};
constexpr ParamInfo NEW_PORT[] = {{"newPort", INTEGER, true}};
constexpr ParamInfo NEW_ACCEPT[] = {{"newAccept_Any_Talker", BOOLEAN, true}};
constexpr ParamInfo NEW_ACCEPT_NULL[] = {{"newAccept_Null_Fields", BOOLEAN, true}};
constexpr ParamInfo POSITION[] = {{"Position", READING, true}};

// The rows follow the order of the virtual functions in _GPS, including Settings and CommPort,
// whose put comes before the get. A row inserted in the middle would move the later ones away from
// their slots, so a new member belongs at the end of both lists. Each row also needs a binding
// with the same identifier and kind in gps_dispatch_bindings.cpp. A row that ends after its
// parameters returns nothing.
constexpr MemberInfo GPS_MEMBERS[] = {
    {"Latitude", 0x68030009, PropertyGet, {}, SINGLE},
    {"Longitude", 0x68030008, PropertyGet, {}, SINGLE},
    {"GMT", 0x68030007, PropertyGet, {}, DATE},
    {"Direction", 0x68030006, PropertyGet, {}, SINGLE},
    {"Last_NMEA_Sentence", 0x68030005, PropertyGet, {}, STRING},
    {"Speed", 0x68030004, PropertyGet, {}, SINGLE},
    {"Locked", 0x68030003, PropertyGet, {}, BOOLEAN},
    {"Mode", 0x68030002, PropertyGet, {}, MODE},
    {"Mode", 0x68030002, PropertyPut, NEW_MODE},
    {"Current_Reading", 0x6003000A, Method, {}, READING},
    {"Enable", 0x6003000B, Method, {}},
    {"Disable", 0x6003000C, Method, {}},
    {"Show_GUI", 0x6003000D, Method, {}},
    {"Hide_GUI", 0x6003000E, Method, {}},
    {"Settings", 0x68030001, PropertyPut, NEW_SETTINGS},
    {"Settings", 0x68030001, PropertyGet, {}, STRING},
    {"CommPort", 0x68030000, PropertyPut, NEW_PORT},
    {"CommPort", 0x68030000, PropertyGet, {}, INTEGER},
    {"Accept_Any_Talker", 0x6803000F, PropertyGet, {}, BOOLEAN},
    {"Accept_Any_Talker", 0x6803000F, PropertyPut, NEW_ACCEPT},
    {"Last_Port_Error", 0x68030010, PropertyGet, {}, STRING},
    {"Accept_Null_Fields", 0x68030011, PropertyGet, {}, BOOLEAN},
    {"Accept_Null_Fields", 0x68030011, PropertyPut, NEW_ACCEPT_NULL},
};

// The identifiers come from GPS::EventId, the same constants GPS_Events::Invoke switches on, so
// looking up "Unlocked" gives 2 and Invoke with 2 calls Unlocked().
constexpr MemberInfo EVENT_MEMBERS[] = {
    {"NewReading", GPS::NewReading_Event, Method, POSITION},
    {"Unlocked", GPS::Unlocked_Event, Method, {}},
    {"NoData", GPS::NoData_Event, Method, {}},
};

constexpr InterfaceInfo GPS_INTERFACE{
    .name = "_GPS", .guid = _GPS::iid, .dual = true, .hidden = true, .nonextensible = true,
    .oleautomation = true, .members = GPS_MEMBERS};

// Unlike _GPS, which is dual, this interface is reached through Invoke alone, so any dispatch
// object can serve as a sink without a matching vtable.
constexpr InterfaceInfo EVENT_INTERFACE{
    .name = "__GPS", .guid = GPS::events_iid, .dispatch_only = true, .hidden = true,
    .nonextensible = true, .members = EVENT_MEMBERS};

constexpr EnumMember MODE_MEMBERS[] = {{"GPS_MODE_NORMAL", GPS_MODE_NORMAL}, {"GPS_MODE_SIMULATOR", GPS_MODE_SIMULATOR}};
constexpr EnumInfo MODE_ENUM{
    "GPS_MODE", Guid{0xD58661A6, 0x9C02, 0x4FFE, {0xBC, 0x33, 0xE9, 0xEA, 0x05, 0x7E, 0x98, 0x56}}, MODE_MEMBERS};

// Holds the addresses of the two descriptions above, the component's own interface first and its
// event interface second.
constexpr CoclassInfo GPS_CLASS{"GPS", GPS::clsid, true, &GPS_INTERFACE, &EVENT_INTERFACE};

}  // namespace

// This and the functions below return references to constants with static storage, so callers may
// keep the addresses.
const InterfaceInfo& GPS::type_info() { return GPS_INTERFACE; }

const InterfaceInfo& gps_events_interface() { return EVENT_INTERFACE; }
const EnumInfo& gps_mode_enum() { return MODE_ENUM; }
const CoclassInfo& gps_coclass() { return GPS_CLASS; }

}  // namespace trevanqo
