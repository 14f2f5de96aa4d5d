// A decoded track as one GPX 1.1 document: one trk with one trkseg, and a
// trkpt for each fix of two or three dimensions, with the elements of the
// schema's order that the fix has: ele (metres above mean sea level),
// time (UTC, to the millisecond), desc, fix (2d, 3d, dgps), sat, hdop,
// vdop and pdop. GPX 1.1 has no element for speed or course, so each point
// carries them in its desc: "12.3 kn 180 deg" (knots, and degrees from
// true north), leaving out what the receiver did not give. Numbers are
// plain decimals (xsd:decimal has no exponent), latitude and longitude to
// nine places, within the schema's ranges.
#pragma once

#include <string>

#include "nmea/epoch.h"

namespace trevanqo::tools {

// Each appends to `out`, so that a long track is written piece by piece.
void append_gpx_header(std::string& out);
// Nothing for a fix without a position.
void append_gpx_point(std::string& out, const nmea::Fix& fix);
void append_gpx_footer(std::string& out);

}  // namespace trevanqo::tools
