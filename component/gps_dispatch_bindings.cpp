// The members of _GPS reached through the dispatch interface: each binding
// calls the typed API with the arguments that the dispatch layer has
// already counted and converted to the types the description declares.
#include "component/gps.h"

namespace trevanqo {

using namespace automation;
using enum MemberKind;

namespace {

using B = MemberBinding<GPS>;
// A property's get and put share one identifier and differ only in kind, so a lookup needs both. A
// put of Mode with the value 1 is 0x68030002 with PropertyPut, and that row reads a[0].i4() and
// calls s.Mode with 1. Identifiers, kinds and argument types must agree with GPS_MEMBERS in
// gps_type_info.cpp, or a name found there would lead to another member or to none. Puts and
// methods that return nothing leave the result variant untouched. GMT goes through Variant::date
// so that the host receives a date. The lambdas capture nothing, which lets the whole table be a
// constant.
constexpr B BINDINGS[] = {
    {0x68030009, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Latitude()); }},
    {0x68030008, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Longitude()); }},
    {0x68030007, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant::date(s.GMT()); }},
    {0x68030006, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Direction()); }},
    {0x68030005, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Last_NMEA_Sentence()); }},
    {0x68030004, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Speed()); }},
    {0x68030003, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Locked()); }},
    {0x68030002, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(std::int32_t{s.Mode()}); }},
    {0x68030002, PropertyPut, [](GPS& s, Arguments& a, Variant&) { s.Mode(static_cast<GPS_MODE>(a[0].i4())); }},
    {0x6003000A, Method, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Current_Reading()); }},
    {0x6003000B, Method, [](GPS& s, Arguments&, Variant&) { s.Enable(); }},
    {0x6003000C, Method, [](GPS& s, Arguments&, Variant&) { s.Disable(); }},
    {0x6003000D, Method, [](GPS& s, Arguments&, Variant&) { s.Show_GUI(); }},
    {0x6003000E, Method, [](GPS& s, Arguments&, Variant&) { s.Hide_GUI(); }},
    {0x68030001, PropertyPut, [](GPS& s, Arguments& a, Variant&) { s.Settings(a[0].string()); }},
    {0x68030001, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Settings()); }},
    {0x68030000, PropertyPut, [](GPS& s, Arguments& a, Variant&) { s.CommPort(a[0].i2()); }},
    {0x68030000, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.CommPort()); }},
    {0x6803000F, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Accept_Any_Talker()); }},
    {0x6803000F, PropertyPut, [](GPS& s, Arguments& a, Variant&) { s.Accept_Any_Talker(a[0].boolean()); }},
    {0x68030010, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Last_Port_Error()); }},
    {0x68030011, PropertyGet, [](GPS& s, Arguments&, Variant& r) { r = Variant(s.Accept_Null_Fields()); }},
    {0x68030011, PropertyPut, [](GPS& s, Arguments& a, Variant&) { s.Accept_Null_Fields(a[0].boolean()); }},
};

}  // namespace

// The span views the constant array above without copying it, so it stays valid for as long as the
// library is loaded and may be kept by the caller.
std::span<const MemberBinding<GPS>> GPS::bindings() { return BINDINGS; }

}  // namespace trevanqo
