#include "tools/event_lines.h"

#include <cmath>
#include <cstdint>

#include "receiver/calendar.h"

namespace trevanqo::tools {

namespace {

void append_two(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

// A negative Date counts its day backwards and its time forwards, as the
// runtime's Dates do.
void append_iso_utc(std::string& out, automation::Date d) {
    const double day = std::trunc(d);
    std::int64_t seconds = static_cast<std::int64_t>(day) * 86400 + std::llround(std::fabs(d - day) * 86400.0);
    std::int64_t days = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    const receiver::CivilDate c = receiver::civil_from_days(days - receiver::DATE_DAYS_AT_1970);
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
    append_shortest(out, r.latitude);
    out += ",\"longitude\":";
    append_shortest(out, r.longitude);
    out += ",\"speed\":";
    append_shortest(out, r.speed);
    out += ",\"direction\":";
    append_shortest(out, r.direction);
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
