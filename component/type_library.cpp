// The library's type information: constant data only, so that the type
// library generator links it without the receiver (the project descriptor,
// with the factories behind it, is in project_descriptor.cpp).
#include "component/type_library.h"

#include "component/gps.h"
#include "component/gps_type_info.h"
#include "reading/gps_reading.h"
#include "reading/reading_type_info.h"

namespace trevanqo {

using namespace automation;

namespace {

// The standard automation type library (stdole) version 2.0, for IDispatch.
constexpr std::string_view IMPORTED_LIBRARY = "stdole {00020430-0000-0000-C000-000000000046} version 2.0";

}  // namespace

const LibraryInfo& type_library() {
    static const TypeEntry entries[] = {
        {TypeEntry::Kind::Interface, &GPS::type_info()},
        {TypeEntry::Kind::Coclass, nullptr, &gps_coclass()},
        {TypeEntry::Kind::Interface, &GPS_Reading::type_info()},
        {TypeEntry::Kind::Coclass, nullptr, &gps_reading_class_info()},
        {TypeEntry::Kind::Interface, &gps_events_interface()},
        {TypeEntry::Kind::Enum, nullptr, nullptr, &gps_mode_enum()},
        {TypeEntry::Kind::Enum, nullptr, nullptr, &distance_metric_enum_info()},
        {TypeEntry::Kind::Enum, nullptr, nullptr, &time_metric_enum_info()},
    };
    static const LibraryInfo library{
        .name = "Trevanqo",
        .guid = Guid{0x10CB2CB9, 0x334D, 0x43A4, {0xAD, 0x1B, 0x17, 0x28, 0x1A, 0x7A, 0xCF, 0x42}},
        .major_version = 9,
        .minor_version = 0,
        .lcid = 1033,
        .description = "Trevanqo GPS receiver component: NMEA 0183 positions, events and navigation",
        .imported_library = IMPORTED_LIBRARY,
        .entries = entries,
    };
    return library;
}

std::string type_library_text() { return type_library_text(type_library()); }

}  // namespace trevanqo
