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

OtherReading::OtherReading(const Variant& reading) noexcept
    : reading_(reading), direct_(as_gps_reading(reading)) {}

Variant OtherReading::get(ReadingProperty property) const {
    if (!direct_) return automation::get_property(reading_, name_of(property));
    switch (property) {
        case ReadingProperty::Latitude: return Variant(direct_->Latitude());
        case ReadingProperty::Longitude: return Variant(direct_->Longitude());
        case ReadingProperty::Direction: return Variant(direct_->Direction());
        case ReadingProperty::Speed: return Variant(direct_->Speed());
        case ReadingProperty::GMT: return Variant::date(direct_->GMT());
        case ReadingProperty::Locked: return Variant(direct_->Locked());
    }
    return {};
}

double OtherReading::number(ReadingProperty property) const {
    if (!direct_) return automation::get_property(reading_, name_of(property)).to_r8();
    switch (property) {
        case ReadingProperty::Latitude: return direct_->Latitude();
        case ReadingProperty::Longitude: return direct_->Longitude();
        case ReadingProperty::Direction: return direct_->Direction();
        case ReadingProperty::Speed: return direct_->Speed();
        case ReadingProperty::GMT: return direct_->GMT();
        case ReadingProperty::Locked: return direct_->Locked() ? -1.0 : 0.0;
    }
    return 0.0;
}

void OtherReading::put(ReadingProperty property, const Variant& value) const {
    if (!direct_) {
        automation::put_property(reading_, name_of(property), value);
        return;
    }
    // The same conversion, and the same error, as the reading's own let
    // reached by name would apply.
    const automation::TypeKind kind = property == ReadingProperty::GMT      ? automation::TypeKind::Date
                                      : property == ReadingProperty::Locked ? automation::TypeKind::Boolean
                                                                            : automation::TypeKind::Single;
    Variant converted;
    const automation::HRESULT hr = automation::convert_argument(value, automation::TypeRef{kind}, converted);
    if (automation::failed(hr)) {
        automation::clear_error_info();
        automation::throw_invoke_error(hr);
    }
    switch (property) {
        case ReadingProperty::Latitude: direct_->Latitude(converted.r4()); break;
        case ReadingProperty::Longitude: direct_->Longitude(converted.r4()); break;
        case ReadingProperty::Direction: direct_->Direction(converted.r4()); break;
        case ReadingProperty::Speed: direct_->Speed(converted.r4()); break;
        case ReadingProperty::GMT: direct_->GMT(converted.date_value()); break;
        case ReadingProperty::Locked: direct_->Locked(converted.boolean()); break;
    }
}

}  // namespace trevanqo
