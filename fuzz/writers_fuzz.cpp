// Fuzz target: the writers of the tools' event lines (JSON) and of the
// GPX track, on any values a reading could hold, and some it cannot.
//
// Input layout: four Singles (latitude, longitude, speed, direction), a
// Date and a Boolean byte, as raw little-endian bytes; a short input is
// padded with zeros.
//
// What must hold: the JSON line is one JSON object (json-glib parses it)
// whose numbers read back as the Singles written, null where a Single is
// not finite; its gmt is a valid YYYY-MM-DDThh:mm:ssZ. A GPX point is
// written only for a finite latitude and longitude, and its attributes
// read back as them. The JSON never holds "nan" or "inf".
#include <json-glib/json-glib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/invariant.h"
#include "tools/event_lines.h"
#include "tools/gpx_track.h"

const char* const trevanqo::fuzzing::target_name = "writers";

namespace {

using namespace trevanqo::tools;
using trevanqo::fuzzing::check;

int digits(const std::string& s, std::size_t at, std::size_t count) {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        check(s[i] >= '0' && s[i] <= '9', "a gmt digit is not a digit");
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

void check_time(const std::string& t) {
    check(t.size() == 20 && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' && t[19] == 'Z',
          "gmt is not YYYY-MM-DDThh:mm:ssZ");
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    check(year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31, "gmt's date is out of range");
    check(digits(t, 11, 2) < 24 && digits(t, 14, 2) < 60 && digits(t, 17, 2) < 60, "gmt's time is out of range");
}

void check_number(JsonObject* object, const char* name, float written) {
    JsonNode* node = json_object_get_member(object, name);
    check(node != nullptr, "a member is missing");
    if (!std::isfinite(written)) return check(JSON_NODE_HOLDS_NULL(node), "a non-finite Single is not null");
    check(JSON_NODE_HOLDS_VALUE(node), "a finite Single is not a number");
    const float read = static_cast<float>(json_node_get_double(node));
    check(read == written, "a Single does not read back");
}

float attribute(const std::string& text, const char* name) {
    const std::size_t at = text.find(name);
    check(at != std::string::npos, "a GPX attribute is missing");
    return std::strtof(text.c_str() + at + std::strlen(name), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char bytes[4 * 4 + 8 + 1] = {};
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

    std::string point;
    append_gpx_point(point, r);
    const bool placed = std::isfinite(r.latitude) && std::isfinite(r.longitude);
    check(point.empty() != placed, "a GPX point for a non-finite position, or none for a finite one");
    if (placed) {
        check(attribute(point, "lat=\"") == r.latitude && attribute(point, "lon=\"") == r.longitude,
              "the GPX position does not read back");
        const std::size_t time = point.find("<time>");
        check(time != std::string::npos, "a GPX point without its time");
        check_time(point.substr(time + 6, 20));
    }
    return 0;
}
