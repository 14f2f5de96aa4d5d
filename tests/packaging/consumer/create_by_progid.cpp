// A downstream program of the object layer alone (Trevanqo::automation,
// pkg-config trevanqo-automation): it creates Trevanqo.GPS_Reading by
// ProgID, as a script host does, and calls it by name.
//
//   create_by_progid      prints the distance from Raleigh to Charlotte
#include <cstdio>

#include <trevanqo/automation/create_object.h>
#include <trevanqo/automation/error.h>
#include <trevanqo/automation/late_bound.h>

using namespace trevanqo::automation;

int main() {
    try {
        const Variant raleigh(CreateObject("Trevanqo.GPS_Reading"));
        const Variant charlotte(CreateObject("Trevanqo.GPS_Reading"));
        put_property(raleigh, "Latitude", Variant(35.7796f));
        put_property(raleigh, "Longitude", Variant(-78.6382f));
        put_property(charlotte, "Latitude", Variant(35.2271f));
        put_property(charlotte, "Longitude", Variant(-80.8431f));
        Variant args[] = {charlotte};
        std::printf("distance %s\n", call_method(raleigh, "Distance_To", args).to_string().c_str());
        return 0;
    } catch (const Error& e) {
        std::fprintf(stderr, "create_by_progid: %s\n", e.description().c_str());
        return 1;
    }
}
