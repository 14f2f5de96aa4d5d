#include "tools/event_lines.h"

#include <charconv>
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

std::string shortest(float v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A negative Date counts its day backwards and its time forwards, as the
// runtime's Dates do.
std::string iso_utc(automation::Date d) {
    const double day = std::trunc(d);
    std::int64_t seconds = static_cast<std::int64_t>(day) * 86400 + std::llround(std::fabs(d - day) * 86400.0);
    std::int64_t days = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        --days;
    }
    const receiver::CivilDate c = receiver::civil_from_days(days - receiver::DATE_DAYS_AT_1970);
    std::string out;
    char year[16];
    out.append(year, std::to_chars(year, year + sizeof year, c.year).ptr);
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
    return out;
}

std::string json_new_reading(const ReadingValues& r) {
    std::string line = "{\"event\":\"NewReading\",\"latitude\":" + shortest(r.latitude) +
                       ",\"longitude\":" + shortest(r.longitude) + ",\"speed\":" + shortest(r.speed) +
                       ",\"direction\":" + shortest(r.direction) + ",\"gmt\":\"" + iso_utc(r.gmt) + "\"";
    line += r.locked ? ",\"locked\":true}" : ",\"locked\":false}";
    return line;
}

std::string json_event(std::string_view name) { return "{\"event\":\"" + std::string(name) + "\"}"; }

}  // namespace trevanqo::tools
