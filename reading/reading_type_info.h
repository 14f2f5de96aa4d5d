// The type information of the reading: the _GPS_Reading interface (also
// GPS_Reading::type_info()), the GPS_Reading class and the two metric
// enumerations, for the component's type library to list.
#pragma once

#include "automation/type_info.h"

namespace trevanqo {

inline constexpr automation::Guid DISTANCE_METRIC_ENUM_GUID{
    0x88E93C77, 0x64DF, 0x405E, {0xA8, 0x18, 0x0F, 0x9F, 0xB7, 0xE5, 0x14, 0xA1}};
inline constexpr automation::Guid TIME_METRIC_ENUM_GUID{
    0x36F3C39E, 0x9AAE, 0x4A4D, {0x8B, 0xD6, 0xE8, 0xE8, 0xA8, 0xEB, 0xED, 0x9E}};

// Dual, hidden, not extensible, automation-compatible; members in slot
// order with their fixed dispatch identifiers.
const automation::InterfaceInfo& gps_reading_interface_info();
// Creatable; implements _GPS_Reading (default); raises no events.
const automation::CoclassInfo& gps_reading_class_info();
const automation::EnumInfo& distance_metric_enum_info();
const automation::EnumInfo& time_metric_enum_info();

}  // namespace trevanqo
