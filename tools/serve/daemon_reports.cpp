#include "tools/serve/daemon_reports.h"

#include "tools/number_text.h"

namespace trevanqo::tools::serve {

namespace {

using tools::append_fixed;
using tools::append_integer;

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_tpv_members(std::string& out, std::string_view device, const Fix& fix) {
    out += "{\"class\":\"TPV\",\"device\":";
    append_json_string(out, device);
    out += ",\"mode\":";
    append_integer(out, fix.mode);
    if (!fix.time.empty()) {
        out += ",\"time\":";
        append_json_string(out, fix.time);
    }
    if (fix.mode >= 2) {
        // Nine decimals of a degree are about a tenth of a millimetre.
        out += ",\"lat\":";
        append_fixed(out, fix.latitude, 9);
        out += ",\"lon\":";
        append_fixed(out, fix.longitude, 9);
        out += ",\"track\":";
        append_fixed(out, fix.track, 4);
        out += ",\"speed\":";
        append_fixed(out, fix.speed, 3);
    }
    out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        } else {
            out += c;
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

std::string tpv_report(std::string_view device, const Fix& fix) {
    std::string out;
    out.reserve(192);
    append_tpv_members(out, device, fix);
    out += "\r\n";
    return out;
}

std::string watch_report(const WatchState& watch) {
    std::string out = "{\"class\":\"WATCH\",\"enable\":";
    append_bool(out, watch.enable);
    out += ",\"json\":";
    append_bool(out, watch.json);
    out += ",\"nmea\":";
    append_bool(out, watch.nmea);
    out += ",\"raw\":";
    append_integer(out, watch.raw);
    out += ",\"scaled\":false,\"timing\":false,\"split24\":false,\"pps\":false}\r\n";
    return out;
}

std::string devices_report(std::string_view device, std::string_view activated) {
    std::string out = "{\"class\":\"DEVICES\",\"devices\":[";
    if (device.empty()) return out + "]}\r\n";
    out += "{\"class\":\"DEVICE\",\"path\":";
    append_json_string(out, device);
    out += ",\"driver\":\"NMEA0183\",\"activated\":";
    append_json_string(out, activated);
    out += ",\"flags\":1,\"native\":0}]}\r\n";
    return out;
}

std::string poll_report(std::string_view time, std::string_view device, const Fix* last) {
    std::string out = "{\"class\":\"POLL\",\"time\":";
    append_json_string(out, time);
    out += device.empty() ? ",\"active\":0,\"tpv\":[" : ",\"active\":1,\"tpv\":[";
    if (last) append_tpv_members(out, device, *last);
    out += "],\"sky\":[]}\r\n";
    return out;
}

std::string error_report(std::string_view message) {
    std::string out = "{\"class\":\"ERROR\",\"message\":";
    append_json_string(out, message);
    out += "}\r\n";
    return out;
}

}  // namespace trevanqo::tools::serve
