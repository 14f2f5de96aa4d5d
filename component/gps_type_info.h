// Type information of the receiver component beyond its own interface
// (GPS::type_info()): the event interface, the mode enumeration, the class.
#pragma once

#include "automation/type_info.h"

namespace trevanqo {

const automation::InterfaceInfo& gps_events_interface();
const automation::EnumInfo& gps_mode_enum();
const automation::CoclassInfo& gps_coclass();

}  // namespace trevanqo
