/*
 * Builds the JSON reports sent to clients as strings. The TPV, SKY and GST reports take a fast
 * path: report_size_max bounds the text, append_written makes that much room, a write_ function
 * fills it through an unchecked Cursor, and the string is then cut to what was written. The other
 * reports are appended to a string piece by piece, with append_json_string escaping their text.
 * The append_ functions add no line end, so that poll_report can nest their objects in its arrays;
 * the functions that return a whole report end it with CR LF.
 */
#include "tools/serve/daemon_reports.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "receiver/calendar.h"

#include "tools/number_text.h"

namespace trevanqo::tools::serve {

namespace {

using tools::append_integer;

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

// The longest member: a comma, a quoted name of up to 12 characters, a
// colon and a number.
constexpr std::size_t MEMBER_MAX = 16 + FIXED_TEXT_MAX;
// "{"class":"TPV","device":" and the device's escaped text (at most six
// characters for each of its bytes) and its quotes.
std::size_t head_size_max(std::string_view device) { return 32 + 6 * device.size(); }
// The time form is 24 characters, and 34 with its name, quotes, colon and comma. The year cannot
// outgrow four digits because iso_time limits the range.
constexpr std::size_t TIME_MEMBER_MAX = 12 + INTEGER_TEXT_MAX + 20;

// A cursor into text with room for what it is asked to write: each report
// bounds its size once, so no character needs a check of its own.
class Cursor {
public:
    // The caller must provide room for everything written later; the cursor holds no end to
    // compare with.
    explicit Cursor(char* at) : at_(at) {}
    char* end() const { return at_; }

    template <std::size_t N>
    void text(const char (&literal)[N]) {
        // N counts the literal's terminating NUL, which is left out.
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    void put(char c) { *at_++ = c; }
    void integer(std::int64_t v) { at_ = write_small_integer(at_, v); }
    void fixed(double v, int decimals) { at_ = write_fixed(at_, v, decimals); }
    void boolean(bool v) {
        if (v) text("true");
        else text("false");
    }
    void two_digits(int v) {
        // Holds for 0 to 99 only: a larger value would give a first character beyond '9'.
        put(static_cast<char>('0' + v / 10));
        put(static_cast<char>('0' + v % 10));
    }
    void json_string(std::string_view s);
    void iso_time(double unix_seconds);

    // ,"name":value, when there is a value.
    template <std::size_t N>
    void member(const char (&name)[N], const std::optional<double>& value, int decimals) {
        if (!value) return;
        key(name);
        fixed(*value, decimals);
    }
    // GSV's whole numbers, written as the daemon writes them ("38.0").
    template <std::size_t N>
    void whole_degrees(const char (&name)[N], const std::optional<int>& value) {
        if (!value) return;
        key(name);
        integer(*value);
        text(".0");
    }
    template <std::size_t N>
    void key(const char (&name)[N]) {
        // The comma comes first, so a member can only follow another one. head() writes "class"
        // and "device" before any of them, which is why members left out for want of a value never
        // leave a stray comma.
        text(",\"");
        text(name);
        text("\":");
    }
    void time_member(const std::optional<double>& time) {
        if (!time) return;
        text(",\"time\":\"");
        iso_time(*time);
        put('"');
    }
    template <std::size_t N>
    void head(const char (&report_class)[N], std::string_view device) {
        text("{\"class\":\"");
        text(report_class);
        text("\",\"device\":");
        json_string(device);
    }

private:
    char* at_;
};

void Cursor::json_string(std::string_view s) {
    put('"');
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            put('\\');
            put(c);
        } else if (byte < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            text("\\u00");
            put(HEX[byte >> 4]);
            put(HEX[byte & 15]);
        } else {
            put(c);
        }
    }
    put('"');
}

void Cursor::iso_time(double unix_seconds) {
    // The decoders give times of this century; a time the form cannot show
    // is written as the nearest end of the years 0100 to 9999 (NaN as the
    // first), as the event lines write a Date.
    constexpr double FIRST = -59011459200.0;   // 0100-01-01T00:00:00.000Z
    constexpr double LAST = 253402300799.999;  // 9999-12-31T23:59:59.999Z
    // The negated comparison is also true for NaN. Limiting the value before the cast matters, as
    // converting a double outside the range of the integer type is undefined.
    if (!(unix_seconds >= FIRST)) unix_seconds = FIRST;
    else if (unix_seconds > LAST) unix_seconds = LAST;
    // Whole milliseconds, so that 12:00:00.9996 is 12:00:01.000.
    const auto millis = static_cast<std::int64_t>(std::floor(unix_seconds * 1000.0 + 0.5));
    // Division truncates towards zero, so negative times are shifted to round down: -1 ms gives
    // second -1 and 999 ms, not second 0 and -1 ms.
    const std::int64_t seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    const auto ms = static_cast<int>(millis - seconds * 1000);
    // Rounds down in the same way: second -1 falls on day -1, at second 86399 of it.
    const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0);
    const auto second_of_day = static_cast<int>(seconds - days * 86400);
    const receiver::CivilDate date = receiver::civil_from_days(days);
    two_digits(date.year / 100);  // four digits: the year 0100 too
    two_digits(date.year % 100);
    put('-');
    two_digits(date.month);
    put('-');
    two_digits(date.day);
    put('T');
    // Second 45296 of the day is written 12:34:56.
    two_digits(second_of_day / 3600);
    put(':');
    two_digits(second_of_day / 60 % 60);
    put(':');
    two_digits(second_of_day % 60);
    put('.');
    // Padded to three digits: 7 ms is written as 007.
    put(static_cast<char>('0' + ms / 100));
    two_digits(ms % 100);
    put('Z');
}

// Appends what `write` writes, given room for `most` characters.
template <typename Write>
void append_written(std::string& out, std::size_t most, Write write) {
    const std::size_t old = out.size();
    // Resizing may move the string's storage, so the pointer is taken afterwards, and nothing that
    // `write` reads may be a view into `out`.
    out.resize(old + most);
    char* const end = write(out.data() + old);
    // `write` returns the position after its last character; the unused room behind it is dropped
    // here.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`
// (non-empty, its first byte not ASCII), or 0 when there is none: the
// ranges of RFC 3629, which leave out overlong forms, surrogates and
// code points beyond U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text) {
    // Past the end this reads as 0, which is no continuation byte, so a sequence cut short by the
    // end of the text counts as malformed.
    auto at = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    auto continuation = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    const unsigned first = at(0);
    const unsigned second = at(1);
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (first >= 0xC2 && first <= 0xDF) return continuation(second) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        const unsigned low = first == 0xE0 ? 0xA0 : 0x80;
        // After ED the second byte stops at 9F: ED A0 80 would be the surrogate U+D800.
        const unsigned high = first == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && continuation(at(2)) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const unsigned low = first == 0xF0 ? 0x90 : 0x80;
        // After F4 the second byte stops at 8F, as F4 90 80 80 would be U+110000.
        const unsigned high = first == 0xF4 ? 0x8F : 0xBF;
        return second >= low && second <= high && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

// Writes the bare object without a line end, since devices_report puts it inside an array and
// device_report on a line of its own.
void append_device(std::string& out, const DeviceInfo& device) {
    out += "{\"class\":\"DEVICE\",\"path\":";
    append_json_string(out, device.path);
    out += ",\"driver\":\"NMEA0183\",\"activated\":";
    append_json_string(out, device.activated);
    out += ",\"flags\":1,\"native\":0,\"bps\":";
    append_integer(out, device.bps);
    out += ",\"parity\":";
    // Parity is a single char without a terminator, so the view is given its length of 1.
    append_json_string(out, std::string_view(&device.parity, 1));
    out += ",\"stopbits\":";
    append_integer(out, device.stopbits);
    out += ",\"cycle\":";
    append_fixed(out, device.cycle, 2);
    out += '}';
}

}  // namespace

// The output is well-formed UTF-8 whatever bytes come in, and holds no raw control character, so
// the text cannot break the line that carries it.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    auto escaped = [&out](unsigned code) {  // \u00XX, for the controls of C0, DEL and C1
        out += "\\u00";
        out += HEX[code >> 4];
        out += HEX[code & 15];
    };
    out += '"';
    const std::size_t size = text.size();
    // The loop header has no increment: the branches advance by what they consumed, one byte or a
    // whole sequence.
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
            // Only one byte is skipped, so that a good character right after a broken sequence
            // survives: E2 82 41 becomes two replacement characters and then "A".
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
    // The bound for a whole time member is more than the bare 24 characters need. No quotes are
    // added; the caller supplies them.
    append_written(out, TIME_MEMBER_MAX, [&](char* at) {
        Cursor c(at);
        c.iso_time(unix_seconds);
        return c.end();
    });
}

// TPV: status, mode, time and 17 numbers at most.
std::size_t report_size_max(std::string_view device, const Fix&) {
    // The first two members are status and mode, the final 1 is the closing brace. A member added
    // to write_tpv must be covered by this sum, as the cursor would run past the room without
    // noticing.
    return head_size_max(device) + 2 * MEMBER_MAX + TIME_MEMBER_MAX + 17 * MEMBER_MAX + 1;
}

// `at` must have room for report_size_max(device, fix) characters. Returns the position after the
// closing brace, and writes neither a NUL nor a line end.
char* write_tpv(char* at, std::string_view device, const Fix& fix) {
    Cursor out(at);
    out.head("TPV", device);
    // The daemon names a status only when it is more than a plain fix.
    if (fix.status != nmea::FixStatus::Unknown && fix.status != nmea::FixStatus::Gps) {
        // The number sent is the enumerator's own value, so renumbering FixStatus would change
        // what clients receive.
        out.text(",\"status\":");
        out.integer(static_cast<int>(fix.status));
    }
    out.text(",\"mode\":");
    out.integer(fix.mode);
    out.time_member(fix.time);
    out.member("ept", fix.ept, 3);
    // Nine decimals of a degree are about a tenth of a millimetre.
    out.member("lat", fix.latitude, 9);
    out.member("lon", fix.longitude, 9);
    out.member("altHAE", fix.altitude_hae, 4);
    out.member("altMSL", fix.altitude_msl, 4);
    out.member("alt", fix.altitude_msl, 4);  // the older name, which clients before 3.20 read
    out.member("epx", fix.epx, 3);
    out.member("epy", fix.epy, 3);
    out.member("epv", fix.epv, 3);
    out.member("track", fix.track, 4);
    out.member("magvar", fix.magnetic_variation, 1);
    out.member("speed", fix.speed, 3);
    out.member("climb", fix.climb, 3);
    out.member("geoidSep", fix.geoid_separation, 3);
    out.member("eph", fix.eph, 3);
    out.member("sep", fix.sep, 3);
    out.put('}');
    return out.end();
}

// One satellite: {"PRN":n,"el":n.0,"az":n.0,"ss":n.0,"used":false,
// "gnssid":n,"svid":n} with room for any int in each number.
constexpr std::size_t SATELLITE_MAX = 72 + 6 * INTEGER_TEXT_MAX;

std::size_t report_size_max(std::string_view device, const Sky& sky) {
    // Covers the seven dilutions, then nSat and uSat; the 32 holds the opening and closing text of
    // the satellites array, 17 characters. The count must not be negative, since the cast would
    // make it a huge size.
    return head_size_max(device) + 7 * MEMBER_MAX + 2 * MEMBER_MAX + 32 +
           static_cast<std::size_t>(sky.count) * SATELLITE_MAX;
}

// Needs the room report_size_max gives for this same sky: the satellite count must not change
// between sizing and writing.
char* write_sky(char* at, std::string_view device, const Sky& sky) {
    Cursor out(at);
    out.head("SKY", device);
    const nmea::Dilution& d = sky.dops;
    out.member("xdop", d.xdop, 2);
    out.member("ydop", d.ydop, 2);
    out.member("vdop", d.vdop, 2);
    out.member("tdop", d.tdop, 2);
    out.member("hdop", d.hdop, 2);
    out.member("gdop", d.gdop, 2);
    out.member("pdop", d.pdop, 2);
    out.text(",\"nSat\":");
    out.integer(sky.count);
    out.text(",\"uSat\":");
    out.integer(sky.used_count());
    out.text(",\"satellites\":[");
    for (int i = 0; i < sky.count; ++i) {
        const nmea::SkySatellite& s = sky.satellites[static_cast<std::size_t>(i)];
        // Separates the objects without a trailing comma; with no satellites the array is written
        // as [].
        if (i > 0) out.put(',');
        // The first member of an object takes no comma, so it is written out here instead of
        // through key().
        out.text("{\"PRN\":");
        out.integer(s.view.id.prn);
        // A satellite without elevation, azimuth or signal value simply lacks that member, while
        // its other members are written in any case.
        out.whole_degrees("el", s.view.elevation);
        out.whole_degrees("az", s.view.azimuth);
        out.whole_degrees("ss", s.view.snr);
        out.text(",\"used\":");
        out.boolean(s.used);
        out.text(",\"gnssid\":");
        out.integer(s.view.id.gnssid);
        out.text(",\"svid\":");
        out.integer(s.view.id.svid);
        out.put('}');
    }
    out.text("]}");
    return out.end();
}

std::size_t report_size_max(std::string_view device, const Gst&) {
    // Seven numbers and the time at most, and 1 for the closing brace.
    return head_size_max(device) + TIME_MEMBER_MAX + 7 * MEMBER_MAX + 1;
}

char* write_gst(char* at, std::string_view device, const Gst& gst) {
    Cursor out(at);
    out.head("GST", device);
    out.time_member(gst.time);
    out.member("rms", gst.rms, 3);
    out.member("major", gst.major, 3);
    out.member("minor", gst.minor, 3);
    out.member("orient", gst.orient, 3);
    out.member("lat", gst.lat, 3);
    out.member("lon", gst.lon, 3);
    out.member("alt", gst.alt, 3);
    out.put('}');
    return out.end();
}

void append_tpv(std::string& out, std::string_view device, const Fix& fix) {
    // The size and the text must come from the same device and fix, as the bound grows with the
    // device's length.
    append_written(out, report_size_max(device, fix), [&](char* at) { return write_tpv(at, device, fix); });
}

void append_sky(std::string& out, std::string_view device, const Sky& sky) {
    append_written(out, report_size_max(device, sky), [&](char* at) { return write_sky(at, device, sky); });
}

void append_gst(std::string& out, std::string_view device, const Gst& gst) {
    append_written(out, report_size_max(device, gst), [&](char* at) { return write_gst(at, device, gst); });
}

namespace {
// Turns one of the append_ functions into a complete report: the object followed by CR LF.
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
    // Without a device the member is left out altogether rather than sent as an empty string.
    if (!watch.device.empty()) {
        out += ",\"device\":";
        append_json_string(out, watch.device);
    }
    out += "}\r\n";
    return out;
}

std::string devices_report(const DeviceInfo& device) {
    std::string out = "{\"class\":\"DEVICES\",\"devices\":[";
    // An empty path stands for no device, and the array is then sent empty.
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

// `time` is text the caller has already formatted; it is quoted here but not checked. The three
// arrays hold one object at most, the last report of their kind.
std::string poll_report(std::string_view time, std::string_view device, const LastReports& last) {
    std::string out = "{\"class\":\"POLL\",\"time\":";
    append_json_string(out, time);
    // Both texts also open the tpv array, so what follows is the same with or without a device.
    out += device.empty() ? ",\"active\":0,\"tpv\":[" : ",\"active\":1,\"tpv\":[";
    // A kind of report not yet held leaves its array empty, but the array itself is still sent.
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
    // The message may contain quotes or line breaks; escaped, they stay inside the string.
    append_json_string(out, message);
    out += "}\r\n";
    return out;
}

}  // namespace trevanqo::tools::serve
