// Fuzz target: the writers of the tools' event lines (JSON) and of the
// GPX track, on any values a reading could hold, and some it cannot.
//
// Input layout: four Singles (latitude, longitude, speed, direction), a
// Date and a Boolean byte for a reading; then three doubles (latitude,
// longitude, seconds since 1970) for a fix; as raw little-endian bytes.
// A short input is padded with zeros.
//
// What must hold: the JSON line is one JSON object (json-glib parses it)
// whose numbers read back as the Singles written, null where a Single is
// not finite; its gmt is a valid YYYY-MM-DDThh:mm:ssZ. The JSON never
// holds "nan" or "inf". A GPX point is written only for a finite latitude
// and longitude, and within the ranges a fix can have its attributes read
// back as them to the nine decimals written, and its time of the years
// 1970 to 9999 is a valid YYYY-MM-DDThh:mm:ss.sssZ.
#include <json-glib/json-glib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/invariant.h"
#include "nmea/epoch.h"
#include "tools/event_lines.h"
#include "tools/gpx_track.h"

const char* const trevanqo::fuzzing::target_name = "writers";

namespace {

using namespace trevanqo::tools;
using trevanqo::fuzzing::check;

int digits(const std::string& s, std::size_t at, std::size_t count) {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        check(s[i] >= '0' && s[i] <= '9', "a digit of a time is not a digit");
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

void check_date_and_time(const std::string& t) {
    check(t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':', "not a date and time");
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    check(year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31, "the date is out of range");
    check(digits(t, 11, 2) < 24 && digits(t, 14, 2) < 60 && digits(t, 17, 2) < 60, "the time is out of range");
}

void check_time(const std::string& t) {
    check(t.size() == 20 && t[19] == 'Z', "gmt is not YYYY-MM-DDThh:mm:ssZ");
    check_date_and_time(t);
}

// "YYYY-MM-DDThh:mm:ss.sssZ", a fix's time.
void check_fix_time(const std::string& t) {
    check(t.size() == 24 && t[19] == '.' && t[23] == 'Z', "a fix's time is not YYYY-MM-DDThh:mm:ss.sssZ");
    digits(t, 20, 3);
    check_date_and_time(t);
}

void check_number(JsonObject* object, const char* name, float written) {
    JsonNode* node = json_object_get_member(object, name);
    check(node != nullptr, "a member is missing");
    if (!std::isfinite(written)) return check(JSON_NODE_HOLDS_NULL(node), "a non-finite Single is not null");
    check(JSON_NODE_HOLDS_VALUE(node), "a finite Single is not a number");
    const float read = static_cast<float>(json_node_get_double(node));
    check(read == written, "a Single does not read back");
}

double attribute(const std::string& text, const char* name) {
    const std::size_t at = text.find(name);
    check(at != std::string::npos, "a GPX attribute is missing");
    return std::strtod(text.c_str() + at + std::strlen(name), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char bytes[4 * 4 + 8 + 1 + 3 * 8] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    ReadingValues r;
    std::memcpy(&r.latitude, bytes, 4);
    std::memcpy(&r.longitude, bytes + 4, 4);
    std::memcpy(&r.speed, bytes + 8, 4);
    std::memcpy(&r.direction, bytes + 12, 4);
    std::memcpy(&r.gmt, bytes + 16, 8);
    r.locked = bytes[24] & 1;

    std::string line;
    append_json_new_reading(line, r);
    check(line.find("nan") == std::string::npos && line.find("inf") == std::string::npos, "JSON with nan or inf");
    JsonParser* parser = json_parser_new();
    GError* error = nullptr;
    const bool ok = json_parser_load_from_data(parser, line.c_str(), static_cast<gssize>(line.size()), &error);
    if (error) g_error_free(error);
    check(ok, "the JSON line does not parse");
    JsonNode* root = json_parser_get_root(parser);
    check(root && JSON_NODE_HOLDS_OBJECT(root), "the JSON line is not an object");
    JsonObject* object = json_node_get_object(root);
    check_number(object, "latitude", r.latitude);
    check_number(object, "longitude", r.longitude);
    check_number(object, "speed", r.speed);
    check_number(object, "direction", r.direction);
    check_time(json_object_get_string_member(object, "gmt"));
    check(json_object_get_boolean_member(object, "locked") == r.locked, "locked does not read back");
    g_object_unref(parser);

    trevanqo::nmea::Fix fix;
    fix.mode = 2;
    double latitude = 0, longitude = 0, time = 0;
    std::memcpy(&latitude, bytes + 25, 8);
    std::memcpy(&longitude, bytes + 33, 8);
    std::memcpy(&time, bytes + 41, 8);
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.time = time;
    std::string point;
    append_gpx_point(point, fix);
    const bool placed = std::isfinite(latitude) && std::isfinite(longitude);
    check(point.empty() != placed, "a GPX point for a non-finite position, or none for a finite one");
    if (placed && std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180) {
        check(std::fabs(attribute(point, "lat=\"") - latitude) <= 5.1e-10 &&
                  std::fabs(attribute(point, "lon=\"") - longitude) <= 5.1e-10,
              "the GPX position does not read back");
        if (time >= 0 && time < 253402300799.0) {
            const std::size_t at = point.find("<time>");
            check(at != std::string::npos, "a GPX point without its time");
            check_fix_time(point.substr(at + 6, 24));
        }
    }
    return 0;
}
