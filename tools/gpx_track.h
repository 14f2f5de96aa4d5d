// A decoded track as one GPX 1.1 document: one trk with one trkseg, and a
// trkpt for each NewReading with its lat, lon and time. GPX 1.1 has no
// element for speed or course, so each point carries them in its desc:
// "12.3 kn 180 deg" (knots, and degrees from true north). Numbers are the
// Singles' shortest round-trip forms; the time is the reading's GMT as
// UTC, rounded to the whole second as the JSON lines give it.
#pragma once

#include <string>

#include "tools/event_lines.h"

namespace trevanqo::tools {

// Each appends to `out`, so that a long track is written piece by piece.
void append_gpx_header(std::string& out);
void append_gpx_point(std::string& out, const ReadingValues& r);
void append_gpx_footer(std::string& out);

}  // namespace trevanqo::tools
