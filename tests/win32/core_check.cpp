// The platform-free core, built for Windows: a reading, a distance and its
// XML form. Prints "core check: ok" with the distance's bits on success.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "automation/error.h"
#include "reading/gps_reading.h"

using namespace trevanqo;

int main() {
    try {
        automation::Ref<GPS_Reading> here = GPS_Reading::create();
        here->Latitude(35.7796f);
        here->Longitude(-78.6382f);
        automation::Ref<GPS_Reading> there = GPS_Reading::create();
        there->Latitude(36.0f);
        there->Longitude(-79.0f);
        const float distance = here->Distance_To(automation::Variant(there), Distance_GreatCircle);
        std::uint32_t bits;
        std::memcpy(&bits, &distance, sizeof bits);
        std::printf("core check: ok %.9g %08" PRIx32 "\n", static_cast<double>(distance), bits);
        return 0;
    } catch (const automation::Error& e) {
        std::printf("core check: failed %s\n", e.description().c_str());
        return 1;
    }
}
