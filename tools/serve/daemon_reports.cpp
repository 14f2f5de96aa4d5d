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
