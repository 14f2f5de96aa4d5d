/*
 * Writes a track as GPX text, appending to the caller's string. The caller must put the header
 * first, then the points in track order, then the footer, since the header opens elements that
 * only the footer closes. A point is one trkpt whose absent values are left out rather than
 * written as zero.
 */
#include "tools/gpx_track.h"

#include <cmath>

#include "tools/number_text.h"
#include "tools/serve/daemon_reports.h"

namespace trevanqo::tools {

namespace {

// A knot is 1852 metres an hour, so 10 metres per second become about 19.44 knots.
constexpr double KNOTS_PER_METRE_PER_SECOND = 3600.0 / 1852.0;

void element(std::string& out, std::string_view name, const std::optional<double>& value, int decimals) {
    if (!value) return;
    out += '<';
    out += name;
    out += '>';
    append_fixed(out, *value, decimals);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

void append_gpx_header(std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"trevanqo decode\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "  <trk>\n"
           "    <trkseg>\n";
}

void append_gpx_point(std::string& out, const nmea::Fix& fix) {
    // GPX has no point without a decimal latitude and longitude.
    if (fix.mode < 2 || !fix.latitude || !fix.longitude) return;
    // NaN and infinity have no decimal form, so such a point is dropped whole.
    if (!std::isfinite(*fix.latitude) || !std::isfinite(*fix.longitude)) return;
    out += "      <trkpt lat=\"";
    append_fixed(out, *fix.latitude, 9);
    out += "\" lon=\"";
    append_fixed(out, *fix.longitude, 9);
    out += "\">";
    element(out, "ele", fix.altitude_msl, 4);
    if (fix.time) {
        out += "<time>";
        serve::append_iso_time(out, *fix.time);
        out += "</time>";
    }
    if (fix.speed || fix.track) {
        out += "<desc>";
        if (fix.speed) {
            // Narrowed to float so that the shortest text has few digits, without the tail a
            // double would carry from the conversion.
            append_shortest(out, static_cast<float>(*fix.speed * KNOTS_PER_METRE_PER_SECOND));
            out += " kn";
        }
        if (fix.speed && fix.track) out += ' ';
        if (fix.track) {
            append_shortest(out, static_cast<float>(*fix.track));
            out += " deg";
        }
        out += "</desc>";
    }
    // Differential status wins over the dimensions: a Dgps fix of mode 3 is written as dgps.
    out += fix.status == nmea::FixStatus::Dgps ? "<fix>dgps</fix>" : fix.mode == 3 ? "<fix>3d</fix>" : "<fix>2d</fix>";
    if (fix.satellites_used) {
        out += "<sat>";
        append_integer(out, *fix.satellites_used);
        out += "</sat>";
    }
    element(out, "hdop", fix.dops.hdop, 2);
    element(out, "vdop", fix.dops.vdop, 2);
    element(out, "pdop", fix.dops.pdop, 2);
    out += "</trkpt>\n";
}

void append_gpx_footer(std::string& out) {
    out += "    </trkseg>\n"
           "  </trk>\n"
           "</gpx>\n";
}

}  // namespace trevanqo::tools
