// decode --format gpsd and --format gpx: NMEA text through the receiver's
// framing (receiver/sentence_framer.h, with the resynchronisation after a
// failed checksum) and the table of sentence decoders into the daemon's
// cycles (tools/serve/nmea_feed.h), without the component: every sentence
// of the table counts, at full precision.
//
//   gpsd  TPV, SKY and GST objects, one per line, as `gpsdecode -j` prints
//         them for NMEA input, so it can stand in for it in a pipeline;
//   gpx   one GPX 1.1 track of the fixes (tools/gpx_track.h).
#pragma once

#include <string_view>

namespace trevanqo::tools {

enum class ReportFormat { Gpsd, Gpx };

struct ReportCounts {
    unsigned long long framed = 0, decoded = 0, checksum_rejected = 0, undecoded = 0, lf_only = 0;
    unsigned long long unterminated = 0, lone_crs = 0;  // the input's last line had no line end; CRs alone
};

// Reads `fd` to its end and writes the reports on stdout; `device` names
// the input in each report ("stdin", as gpsdecode names it, or the file).
// Returns 0, or 1 when the input could not be read (the reason printed on
// stderr with `name`).
int decode_reports(int fd, const char* name, std::string_view device, ReportFormat format, ReportCounts& counts);

}  // namespace trevanqo::tools
