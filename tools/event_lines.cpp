#include "tools/event_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "receiver/calendar.h"

namespace trevanqo::tools {

namespace {

void append_two(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// The runtime's Dates: 100-01-01 to 9999-12-31 23:59:59.
constexpr double FIRST_DATE = -657434.0;
constexpr double LAST_DATE = 2958465.0 + 86399.0 / 86400.0;

// A JSON number, or null for a value JSON has no number for.
void append_json_number(std::string& out, float v) {
    if (std::isfinite(v)) append_shortest(out, v);
    else out += "null";
}

}  // namespace

// A negative Date counts its day backwards and its time forwards, as the
// runtime's Dates do. Readings hold Dates of the runtime's range, but the
// writer does not count on it: a Date beyond it is written as the range's
// nearest end, and one that is not a number as its start, so that the
// text stays a valid time and the arithmetic below cannot overflow.
void append_iso_utc(std::string& out, automation::Date d) {
    d = std::isnan(d) ? FIRST_DATE : std::clamp(d, FIRST_DATE, LAST_DATE);
    const double day = std::trunc(d);
    std::int64_t seconds = static_cast<std::int64_t>(day) * 86400 + std::llround(std::fabs(d - day) * 86400.0);
    std::int64_t days = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    const receiver::CivilDate c = receiver::civil_from_days(days - receiver::DATE_DAYS_AT_1970);
    for (int below = 1000; c.year < below && below > 1; below /= 10) out.push_back('0');  // ISO 8601's four digits
    append_integer(out, c.year);
    out.push_back('-');
    append_two(out, c.month);
    out.push_back('-');
    append_two(out, c.day);
    out.push_back('T');
    append_two(out, static_cast<int>(second_of_day / 3600));
    out.push_back(':');
    append_two(out, static_cast<int>(second_of_day / 60 % 60));
    out.push_back(':');
    append_two(out, static_cast<int>(second_of_day % 60));
    out.push_back('Z');
}

void append_json_new_reading(std::string& out, const ReadingValues& r) {
    out += "{\"event\":\"NewReading\",\"latitude\":";
    append_json_number(out, r.latitude);
    out += ",\"longitude\":";
    append_json_number(out, r.longitude);
    out += ",\"speed\":";
    append_json_number(out, r.speed);
    out += ",\"direction\":";
    append_json_number(out, r.direction);
    out += ",\"gmt\":\"";
    append_iso_utc(out, r.gmt);
    out += r.locked ? "\",\"locked\":true}" : "\",\"locked\":false}";
}

void append_json_event(std::string& out, std::string_view name) {
    out += "{\"event\":\"";
    out += name;
    out += "\"}";
}

}  // namespace trevanqo::tools
