// The reading's members reached through the dispatch interface: each
// binding calls the typed API with the arguments that the dispatch layer
// has already counted and converted to their declared types.
//
// The by-reference outputs of Relative_Velocity and
// Relative_Motion_Components are handed back to the caller's variants in
// the order they were written, also when an error strikes part-way: an
// output written before the error keeps its new value, as it does in the
// typed API, and one not yet written keeps the caller's.
#include "reading/gps_reading.h"
#include "reading/navigation.h"

namespace trevanqo {

using namespace automation;

namespace {

using Binding = MemberBinding<GPS_Reading>;
using navigation::Output;

struct TrackedOutputs {
    float first_value;
    float second_value;
    Output first{first_value};
    Output second{second_value};
};

void hand_back(Arguments& args, std::size_t index, const Output& output) {
    if (output.written()) args.set_output(index, Variant(output.value()));
}

// Runs a two-output method on outputs that start with the caller's values
// (arguments 1 and 2), then hands back what it wrote. `second_first` tells
// that the method writes argument 2 before argument 1.
template <class Method>
void call_with_outputs(Arguments& args, bool second_first, Method method) {
    TrackedOutputs out{args[1].r4(), args[2].r4()};
    auto hand_back_all = [&] {
        if (second_first) {
            hand_back(args, 2, out.second);
            hand_back(args, 1, out.first);
        } else {
            hand_back(args, 1, out.first);
            hand_back(args, 2, out.second);
        }
    };
    try {
        method(out.first, out.second);
    } catch (...) {
        hand_back_all();
        throw;
    }
    hand_back_all();
}

Distance_Metric_Enum distance_metric(const Variant& v) { return static_cast<Distance_Metric_Enum>(v.i4()); }
Time_Metric_Enum time_metric(const Variant& v) { return static_cast<Time_Metric_Enum>(v.i4()); }

constexpr MemberKind GET = MemberKind::PropertyGet;
constexpr MemberKind LET = MemberKind::PropertyPut;
constexpr MemberKind METHOD = MemberKind::Method;

constexpr Binding BINDINGS[] = {
    {0x68030007, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Id()); }},
    {0x60030009, METHOD, [](GPS_Reading& r, Arguments& a, Variant& out) { out = Variant(r.Bearing_To(a[0])); }},
    {0x6003000A, METHOD,
     [](GPS_Reading& r, Arguments& a, Variant& out) { out = Variant(r.Distance_To(a[0], distance_metric(a[1]))); }},
    {0x6003000B, METHOD,
     [](GPS_Reading& r, Arguments& a, Variant&) {
         // Direction is written first, then Speed.
         call_with_outputs(a, true, [&](Output& Speed, Output& Direction) {
             navigation::relative_velocity(r, a[0], Speed, Direction);
         });
     }},
    {0x6003000C, METHOD,
     [](GPS_Reading& r, Arguments& a, Variant&) {
         call_with_outputs(a, false, [&](Output& Latitude_Rate, Output& Longitude_Rate) {
             navigation::relative_motion_components(r, a[0], Latitude_Rate, Longitude_Rate);
         });
     }},
    {0x6003000D, METHOD,
     [](GPS_Reading& r, Arguments& a, Variant& out) {
         out = Variant(r.ETE(a[0], time_metric(a[1]), distance_metric(a[2])));
     }},
    {0x6003000E, METHOD, [](GPS_Reading& r, Arguments& a, Variant& out) { out = Variant(r.VMG(a[0])); }},
    {0x6003000F, METHOD, [](GPS_Reading& r, Arguments& a, Variant&) { r.Copy_To(a[0]); }},
    {0x60030010, METHOD, [](GPS_Reading& r, Arguments& a, Variant& out) { out = Variant(r.Equals(a[0])); }},
    {0x68030006, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Latitude()); }},
    {0x68030006, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.Latitude(a[0].r4()); }},
    {0x68030005, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Longitude()); }},
    {0x68030005, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.Longitude(a[0].r4()); }},
    {0x68030004, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Speed()); }},
    {0x68030004, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.Speed(a[0].r4()); }},
    {0x68030003, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Direction()); }},
    {0x68030003, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.Direction(a[0].r4()); }},
    {0x68030002, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant::date(r.GMT()); }},
    {0x68030002, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.GMT(a[0].date_value()); }},
    {0x68030001, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.Locked()); }},
    {0x68030001, LET, [](GPS_Reading& r, Arguments& a, Variant&) { r.Locked(a[0].boolean()); }},
    {0x60030011, METHOD,
     [](GPS_Reading& r, Arguments& a, Variant& out) { out = Variant(r.Load_from_NMEA(a[0].string())); }},
    {0x68030000, GET, [](GPS_Reading& r, Arguments&, Variant& out) { out = Variant(r.XML()); }},
};

}  // namespace

std::span<const Binding> GPS_Reading::bindings() { return BINDINGS; }

}  // namespace trevanqo
