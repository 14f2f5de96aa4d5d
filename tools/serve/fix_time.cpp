#include "tools/serve/fix_time.h"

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
    for (std::size_t i = dot + 1; i < field.size() && digits < 3; ++i, ++digits) {
        if (field[i] < '0' || field[i] > '9') return 0;
        millis = millis * 10 + (field[i] - '0');
    }
    for (; digits < 3; ++digits) millis *= 10;
    return millis;
}

std::string fix_time(automation::Date gmt, std::string_view rmc) {
    std::string text;
    append_iso_utc(text, gmt);  // ends in 'Z'
    const int millis = rmc_time_milliseconds(rmc);
    text.pop_back();
    text.push_back('.');
    text.push_back(static_cast<char>('0' + millis / 100));
    text.push_back(static_cast<char>('0' + millis / 10 % 10));
    text.push_back(static_cast<char>('0' + millis % 10));
    text.push_back('Z');
    return text;
}

}  // namespace trevanqo::tools::serve
