/*
 * Reaches a reading held in a variant by one of two routes. The constructor looks once for a
 * GPS_Reading behind the variant and keeps the pointer; number() then calls that reading's
 * accessors, or falls back to a lookup by name when the pointer is null. get() and put() go by
 * name for either kind of object.
 */
#include "reading/other_reading.h"

#include "automation/late_bound.h"
#include "reading/gps_reading.h"

namespace trevanqo {

using automation::Variant;

std::string_view name_of(ReadingProperty property) {
    switch (property) {
        case ReadingProperty::Latitude: return "Latitude";
        case ReadingProperty::Longitude: return "Longitude";
        case ReadingProperty::Direction: return "Direction";
        case ReadingProperty::Speed: return "Speed";
        case ReadingProperty::GMT: return "GMT";
        case ReadingProperty::Locked: return "Locked";
    }
    return {};
}

// Keeps a reference to the variant, so the variant must outlive this object.
OtherReading::OtherReading(const Variant& reading) noexcept
    : reading_(reading), direct_(as_gps_reading(reading)) {}

Variant OtherReading::get(ReadingProperty property) const {
    return automation::get_property(reading_, name_of(property));
}

double OtherReading::number(ReadingProperty property) const {
    if (!direct_) return automation::get_property(reading_, name_of(property)).to_r8();
    switch (property) {
        case ReadingProperty::Latitude: return direct_->Latitude();
        case ReadingProperty::Longitude: return direct_->Longitude();
        case ReadingProperty::Direction: return direct_->Direction();
        case ReadingProperty::Speed: return direct_->Speed();
        case ReadingProperty::GMT: return direct_->GMT();
        // True counts as -1, the automation convention for a Boolean used as a number.
        case ReadingProperty::Locked: return direct_->Locked() ? -1.0 : 0.0;
    }
    return 0.0;
}

void OtherReading::put(ReadingProperty property, const Variant& value) const {
    automation::put_property(reading_, name_of(property), value);
}

}  // namespace trevanqo
