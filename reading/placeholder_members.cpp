// PLACEHOLDER: members not built yet. Each throws "Not implemented".
#include "reading/gps_reading.h"

namespace trevanqo {
using namespace automation;
namespace { [[noreturn]] void todo() { throw Error::runtime(E_NOTIMPL); } }
float GPS_Reading::Bearing_To(const Variant&) const { todo(); }
float GPS_Reading::Distance_To(const Variant&, Distance_Metric_Enum) const { todo(); }
void GPS_Reading::Relative_Velocity(const Variant&, float&, float&) const { todo(); }
void GPS_Reading::Relative_Motion_Components(const Variant&, float&, float&) const { todo(); }
std::int32_t GPS_Reading::ETE(const Variant&, Time_Metric_Enum, Distance_Metric_Enum) const { todo(); }
float GPS_Reading::VMG(const Variant&) const { todo(); }
void GPS_Reading::Copy_To(const Variant&) const { todo(); }
bool GPS_Reading::Equals(const Variant&) const { todo(); }
bool GPS_Reading::Load_from_NMEA(const std::string&) { todo(); }
std::string GPS_Reading::XML() const { todo(); }
const InterfaceInfo& GPS_Reading::type_info() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The flags say dual, not dispatch-only, hidden, nonextensible and oleautomation; the
    // member list is empty.
    static const InterfaceInfo info{"_GPS_Reading", _GPS_Reading::iid, true, false, true, true, true, {}};
    return info;
}
std::span<const MemberBinding<GPS_Reading>> GPS_Reading::bindings() { return {}; }
}  // namespace trevanqo
