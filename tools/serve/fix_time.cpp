/*
 * Takes whole seconds from a Date and milliseconds from an RMC sentence's text; fix_time joins
 * them with no carry.
 */
#include "tools/serve/fix_time.h"

#include <cmath>

#include "tools/event_lines.h"

namespace trevanqo::tools::serve {

int rmc_time_milliseconds(std::string_view rmc) {
    // "$ttRMC," then the time field.
    if (rmc.size() < 7 || (rmc[0] != '$' && rmc[0] != '!') || rmc.substr(3, 4) != "RMC,") return 0;
    std::string_view field = rmc.substr(7);
    field = field.substr(0, field.find_first_of(",*"));
    std::size_t dot = field.find('.');
    if (dot == std::string_view::npos) return 0;
    int millis = 0;
    int digits = 0;
    // Stopping at three digits keeps millis within 999, so the divisions in fix_time each give one
    // digit.
    for (std::size_t i = dot + 1; i < field.size() && digits < 3; ++i, ++digits) {
        if (field[i] < '0' || field[i] > '9') return 0;
        millis = millis * 10 + (field[i] - '0');
    }
    // For ".2" millis is 2 after one digit; two more rounds make it 200.
    for (; digits < 3; ++digits) millis *= 10;
    return millis;
}

double unix_seconds(automation::Date gmt) {
    // 1899-12-30 is 25569 days before 1970-01-01; whole seconds, as a
    // reading's GMT holds.
    return std::floor((gmt - 25569.0) * 86400.0 + 0.5);
}

std::string fix_time(automation::Date gmt, std::string_view rmc) {
    std::string text;
    append_iso_utc(text, gmt);  // ends in 'Z'
    const int millis = rmc_time_milliseconds(rmc);
    text.pop_back();
    text.push_back('.');
    // 45 becomes "045".
    text.push_back(static_cast<char>('0' + millis / 100));
    text.push_back(static_cast<char>('0' + millis / 10 % 10));
    text.push_back(static_cast<char>('0' + millis % 10));
    text.push_back('Z');
    return text;
}

}  // namespace trevanqo::tools::serve
