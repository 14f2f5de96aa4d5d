/*
 * Sets coordinates on two readings through the typed API, then prints the distance and bearing
 * from one to the other, and the second as XML.
 */
#include <trevanqo/reading/gps_reading.h>

#include <cstdio>

using trevanqo::GPS_Reading;
using trevanqo::Ref;
using trevanqo::Variant;

int main() {
    Ref<GPS_Reading> raleigh = GPS_Reading::create();
    raleigh->Latitude(35.7796f);
    raleigh->Longitude(-78.6382f);
    Ref<GPS_Reading> charlotte = GPS_Reading::create();
    charlotte->Latitude(35.2271f);
    charlotte->Longitude(-80.8431f);

    // One Variant wraps the reading for both calls below.
    const Variant there(charlotte);
    std::printf("Raleigh to Charlotte: %.1f miles, bearing %.0f\n",
                raleigh->Distance_To(there, trevanqo::Distance_GreatCircle), raleigh->Bearing_To(there));
    std::printf("%s\n", charlotte->XML().c_str());
}
