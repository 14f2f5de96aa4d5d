// Copy_To and Equals: a reading against any reading-like object, by name.
//
// Neither handles errors. An error of the late-bound access (no object, a
// missing name, a refused put) ends the call as it comes: Copy_To undoes
// nothing, and the properties put before the failing one keep their values.
#include <array>

#include "automation/compare.h"
#include "reading/gps_reading.h"
#include "reading/other_reading.h"

namespace trevanqo {

using automation::Tristate;

namespace {

// The order in which both methods visit the properties. Id is not among
// them: a destination keeps its own, and it takes no part in equality.
constexpr std::array<ReadingProperty, 6> COPIED_PROPERTIES{
    ReadingProperty::Latitude, ReadingProperty::Longitude, ReadingProperty::Direction,
    ReadingProperty::Speed,    ReadingProperty::GMT,       ReadingProperty::Locked,
};

// This reading's value of a property, as the variant its Get hands out.
Variant own_value(const GPS_Reading& reading, ReadingProperty property) {
    switch (property) {
        case ReadingProperty::Latitude: return Variant(reading.Latitude());
        case ReadingProperty::Longitude: return Variant(reading.Longitude());
        case ReadingProperty::Direction: return Variant(reading.Direction());
        case ReadingProperty::Speed: return Variant(reading.Speed());
        case ReadingProperty::GMT: return Variant::date(reading.GMT());
        case ReadingProperty::Locked: return Variant(reading.Locked());
    }
    return {};
}

}  // namespace

void GPS_Reading::Copy_To(const Variant& Destination) const {
    const OtherReading destination(Destination);
    if (GPS_Reading* r = destination.direct()) {
        // Into one of the system's own readings the six values arrive
        // exactly, so they are stored without the round trip by name.
        r->Latitude(Latitude());
        r->Longitude(Longitude());
        r->Direction(Direction());
        r->Speed(Speed());
        r->GMT(GMT());
        r->Locked(Locked());
        return;
    }
    // Each value is read just before it is put, so copying onto itself
    // changes nothing.
    for (ReadingProperty property : COPIED_PROPERTIES) destination.put(property, own_value(*this, property));
}

bool GPS_Reading::Equals(const Variant& other_reading) const {
    const OtherReading other(other_reading);
    if (const GPS_Reading* r = other.direct()) {
        // Values of the same types on both sides: variant equality is the
        // plain comparison, and no value is null.
        return Latitude() == r->Latitude() && Longitude() == r->Longitude() && Direction() == r->Direction() &&
               Speed() == r->Speed() && GMT() == r->GMT() && Locked() == r->Locked();
    }
    // All six are read on every call, before any comparison.
    std::array<Variant, COPIED_PROPERTIES.size()> theirs;
    for (std::size_t i = 0; i < COPIED_PROPERTIES.size(); ++i) theirs[i] = other.get(COPIED_PROPERTIES[i]);
    // Variant equality: a Single equals only a value that is exactly that
    // Single; a comparison with null is null, and null And False is False.
    Tristate joined = Tristate::True;
    for (std::size_t i = 0; i < COPIED_PROPERTIES.size(); ++i)
        joined = automation::logical_and(joined, automation::equal(own_value(*this, COPIED_PROPERTIES[i]), theirs[i]));
    return automation::is_true(joined);
}

}  // namespace trevanqo
