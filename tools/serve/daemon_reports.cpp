#include "tools/serve/daemon_reports.h"

#include <cmath>
#include <cstdint>

#include "tools/event_lines.h"
#include "tools/number_text.h"

namespace trevanqo::tools::serve {

namespace {

using tools::append_fixed;
using tools::append_integer;

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void member(std::string& out, std::string_view name, const std::optional<double>& value, int decimals) {
    if (!value) return;
    out += ",\"";
    out += name;
    out += "\":";
    append_fixed(out, *value, decimals);
}

// GSV's whole numbers, written as the daemon writes them ("38.0").
void whole_degrees(std::string& out, std::string_view name, const std::optional<int>& value) {
    if (!value) return;
    out += ",\"";
    out += name;
    out += "\":";
    append_integer(out, *value);
    out += ".0";
}

void time_member(std::string& out, const std::optional<double>& time) {
    if (!time) return;
    out += ",\"time\":\"";
    append_iso_time(out, *time);
    out += '"';
}

void head(std::string& out, std::string_view report_class, std::string_view device) {
    out += "{\"class\":\"";
    out += report_class;
    out += "\",\"device\":";
    append_json_string(out, device);
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (non-empty, its first byte not ASCII), or 0 when there is none: the
// ranges of RFC 3629, which leave out overlong forms, surrogates and
// code points beyond U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text) {
    auto at = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto continuation = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    const unsigned first = at(0);
    const unsigned second = at(1);
    if (first >= 0xC2 && first <= 0xDF) return continuation(second) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        const unsigned low = first == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = first == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && continuation(at(2)) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const unsigned low = first == 0xF0 ? 0x90 : 0x80;
        const unsigned high = first == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

void append_device(std::string& out, const DeviceInfo& device) {
    out += "{\"class\":\"DEVICE\",\"path\":";
    append_json_string(out, device.path);
    out += ",\"driver\":\"NMEA0183\",\"activated\":";
    append_json_string(out, device.activated);
    out += ",\"flags\":1,\"native\":0,\"bps\":";
    append_integer(out, device.bps);
    out += ",\"parity\":";
    append_json_string(out, std::string_view(&device.parity, 1));
    out += ",\"stopbits\":";
    append_integer(out, device.stopbits);
    out += ",\"cycle\":";
    append_fixed(out, device.cycle, 2);
    out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    auto escaped = [&out](unsigned code) {  // \u00XX, for the controls of C0, DEL and C1
        out += "\\u00";
        out += HEX[code >> 4];
        out += HEX[code & 15];
    };
    out += '"';
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte < 0x20 || byte == 0x7f) {
                escaped(byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text.substr(at));
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            ++at;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            escaped(static_cast<unsigned char>(text[at + 1]));  // U+0080..U+009F
            at += 2;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    out += '"';
}

std::string version_report(std::string_view release) {
    std::string out = "{\"class\":\"VERSION\",\"release\":";
    append_json_string(out, release);
    out += ",\"rev\":";
    append_json_string(out, release);
    out += ",\"proto_major\":";
    append_integer(out, PROTOCOL_MAJOR);
    out += ",\"proto_minor\":";
    append_integer(out, PROTOCOL_MINOR);
    out += "}\r\n";
    return out;
}

void append_iso_time(std::string& out, double unix_seconds) {
    // Whole milliseconds, so that 12:00:00.9996 is 12:00:01.000.
    const auto millis = static_cast<std::int64_t>(std::floor(unix_seconds * 1000.0 + 0.5));
    const std::int64_t seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    const int ms = static_cast<int>(millis - seconds * 1000);
    // 1899-12-30 is 25569 days before 1970-01-01.
    const automation::Date day_start = 25569.0 + static_cast<double>(seconds / 86400 - (seconds % 86400 < 0));
    std::string whole;
    append_iso_utc(whole, day_start + static_cast<double>(((seconds % 86400) + 86400) % 86400) / 86400.0);
    whole.pop_back();  // the 'Z'
    out += whole;
    out += '.';
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + ms / 10 % 10);
    out += static_cast<char>('0' + ms % 10);
    out += 'Z';
}

void append_tpv(std::string& out, std::string_view device, const Fix& fix) {
    head(out, "TPV", device);
    // The daemon names a status only when it is more than a plain fix.
    if (fix.status != nmea::FixStatus::Unknown && fix.status != nmea::FixStatus::Gps) {
        out += ",\"status\":";
        append_integer(out, static_cast<int>(fix.status));
    }
    out += ",\"mode\":";
    append_integer(out, fix.mode);
    time_member(out, fix.time);
    member(out, "ept", fix.ept, 3);
    // Nine decimals of a degree are about a tenth of a millimetre.
    member(out, "lat", fix.latitude, 9);
    member(out, "lon", fix.longitude, 9);
    member(out, "altHAE", fix.altitude_hae, 4);
    member(out, "altMSL", fix.altitude_msl, 4);
    member(out, "alt", fix.altitude_msl, 4);  // the older name, which clients before 3.20 read
    member(out, "epx", fix.epx, 3);
    member(out, "epy", fix.epy, 3);
    member(out, "epv", fix.epv, 3);
    member(out, "track", fix.track, 4);
    member(out, "magvar", fix.magnetic_variation, 1);
    member(out, "speed", fix.speed, 3);
    member(out, "climb", fix.climb, 3);
    member(out, "geoidSep", fix.geoid_separation, 3);
    member(out, "eph", fix.eph, 3);
    member(out, "sep", fix.sep, 3);
    out += '}';
}

void append_sky(std::string& out, std::string_view device, const Sky& sky) {
    head(out, "SKY", device);
    const nmea::Dilution& d = sky.dops;
    member(out, "xdop", d.xdop, 2);
    member(out, "ydop", d.ydop, 2);
    member(out, "vdop", d.vdop, 2);
    member(out, "tdop", d.tdop, 2);
    member(out, "hdop", d.hdop, 2);
    member(out, "gdop", d.gdop, 2);
    member(out, "pdop", d.pdop, 2);
    out += ",\"nSat\":";
    append_integer(out, sky.count);
    out += ",\"uSat\":";
    append_integer(out, sky.used_count());
    out += ",\"satellites\":[";
    for (int i = 0; i < sky.count; ++i) {
        const nmea::SkySatellite& s = sky.satellites[static_cast<std::size_t>(i)];
        if (i > 0) out += ',';
        out += "{\"PRN\":";
        append_integer(out, s.view.id.prn);
        whole_degrees(out, "el", s.view.elevation);
        whole_degrees(out, "az", s.view.azimuth);
        whole_degrees(out, "ss", s.view.snr);
        out += ",\"used\":";
        append_bool(out, s.used);
        out += ",\"gnssid\":";
        append_integer(out, s.view.id.gnssid);
        out += ",\"svid\":";
        append_integer(out, s.view.id.svid);
        out += '}';
    }
    out += "]}";
}

void append_gst(std::string& out, std::string_view device, const Gst& gst) {
    head(out, "GST", device);
    time_member(out, gst.time);
    member(out, "rms", gst.rms, 3);
    member(out, "major", gst.major, 3);
    member(out, "minor", gst.minor, 3);
    member(out, "orient", gst.orient, 3);
    member(out, "lat", gst.lat, 3);
    member(out, "lon", gst.lon, 3);
    member(out, "alt", gst.alt, 3);
    out += '}';
}

namespace {
template <typename Report, typename Append>
std::string line(std::string_view device, const Report& report, Append append) {
    std::string out;
    out.reserve(256);
    append(out, device, report);
    out += "\r\n";
    return out;
}
}  // namespace

std::string tpv_report(std::string_view device, const Fix& fix) { return line(device, fix, append_tpv); }
std::string sky_report(std::string_view device, const Sky& sky) { return line(device, sky, append_sky); }
std::string gst_report(std::string_view device, const Gst& gst) { return line(device, gst, append_gst); }

std::string watch_report(const WatchState& watch) {
    std::string out = "{\"class\":\"WATCH\",\"enable\":";
    append_bool(out, watch.enable);
    out += ",\"json\":";
    append_bool(out, watch.json);
    out += ",\"nmea\":";
    append_bool(out, watch.nmea);
    out += ",\"raw\":";
    append_integer(out, watch.raw);
    out += ",\"scaled\":false,\"timing\":";
    append_bool(out, watch.timing);
    out += ",\"split24\":false,\"pps\":";
    append_bool(out, watch.pps);
    if (!watch.device.empty()) {
        out += ",\"device\":";
        append_json_string(out, watch.device);
    }
    out += "}\r\n";
    return out;
}

std::string devices_report(const DeviceInfo& device) {
    std::string out = "{\"class\":\"DEVICES\",\"devices\":[";
    if (!device.path.empty()) append_device(out, device);
    out += "]}\r\n";
    return out;
}

std::string device_report(const DeviceInfo& device) {
    std::string out;
    append_device(out, device);
    out += "\r\n";
    return out;
}

std::string poll_report(std::string_view time, std::string_view device, const LastReports& last) {
    std::string out = "{\"class\":\"POLL\",\"time\":";
    append_json_string(out, time);
    out += device.empty() ? ",\"active\":0,\"tpv\":[" : ",\"active\":1,\"tpv\":[";
    if (last.tpv) append_tpv(out, device, *last.tpv);
    out += "],\"gst\":[";
    if (last.gst) append_gst(out, device, *last.gst);
    out += "],\"sky\":[";
    if (last.sky) append_sky(out, device, *last.sky);
    out += "]}\r\n";
    return out;
}

std::string error_report(std::string_view message) {
    std::string out = "{\"class\":\"ERROR\",\"message\":";
    append_json_string(out, message);
    out += "}\r\n";
    return out;
}

}  // namespace trevanqo::tools::serve
