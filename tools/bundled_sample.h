// The sample drive that `trevanqo monitor` replays when it is given no
// source: samples/drive-raleigh.nmea, compiled into the program at build
// time (tools/embed_file.cmake), so that it runs the same from any build
// folder and from an installed prefix, with no file to find.
#pragma once

#include <string_view>

namespace trevanqo::tools {

inline constexpr std::string_view BUNDLED_SAMPLE_NAME = "drive-raleigh.nmea";

// Its bytes, exactly as in the source tree.
std::string_view bundled_sample_drive();

}  // namespace trevanqo::tools
