#include "tools/gpx_track.h"

#include <cmath>

namespace trevanqo::tools {

void append_gpx_header(std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"trevanqo decode\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "  <trk>\n"
           "    <trkseg>\n";
}

void append_gpx_point(std::string& out, const ReadingValues& r) {
    // GPX has no point without a decimal latitude and longitude.
    if (!std::isfinite(r.latitude) || !std::isfinite(r.longitude)) return;
    out += "      <trkpt lat=\"";
    append_shortest(out, r.latitude);
    out += "\" lon=\"";
    append_shortest(out, r.longitude);
    out += "\"><time>";
    append_iso_utc(out, r.gmt);
    out += "</time><desc>";
    append_shortest(out, r.speed);
    out += " kn ";
    append_shortest(out, r.direction);
    out += " deg</desc></trkpt>\n";
}

void append_gpx_footer(std::string& out) {
    out += "    </trkseg>\n"
           "  </trk>\n"
           "</gpx>\n";
}

}  // namespace trevanqo::tools
