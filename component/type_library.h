// The type library Trevanqo 9.0 (lcid 1033): its eight entries in order
// (_GPS, GPS, _GPS_Reading, GPS_Reading, __GPS, GPS_MODE,
// Distance_Metric_Enum, Time_Metric_Enum), and its text form as an object
// viewer shows it.
#pragma once

#include <string>

#include "automation/class_factory.h"
#include "automation/type_info.h"

namespace trevanqo {

const automation::LibraryInfo& type_library();

// The library's project descriptor: its two creatable classes with their
// ProgIDs and factories, for the server entry points.
const automation::ProjectDescriptor& project_descriptor();

// The library as text, one line for each entry and each member:
//   library Trevanqo {GUID} version 9.0 lcid 1033 "DESCRIPTION"
//   interface _GPS {GUID} version 1.0 dual hidden nonextensible oleautomation
//       0x68030009 propget Latitude() -> Single
std::string type_library_text();
// The same text of any library description, such as one read back from a
// compiled type library.
std::string type_library_text(const automation::LibraryInfo& library);

}  // namespace trevanqo
