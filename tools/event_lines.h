// The lines that the decode and monitor commands print for each event.
//
// JSON: {"event":"NewReading","latitude":L,"longitude":L,"speed":S,
// "direction":D,"gmt":"YYYY-MM-DDThh:mm:ssZ","locked":true}, with Singles
// in their shortest round-trip form (null when not finite) and the GMT's
// time of day rounded to the nearest second; {"event":"Unlocked"} and {"event":"NoData"}.
// XML: "NewReading " followed by the reading's XML, or the bare event name.
#pragma once

#include <string>
#include <string_view>

#include "automation/variant.h"
#include "tools/number_text.h"

namespace trevanqo::tools {

struct ReadingValues {
    float latitude = 0, longitude = 0, speed = 0, direction = 0;
    automation::Date gmt = 0;
    bool locked = false;
};

// Each appends to `out`, so that a caller printing many lines reuses one
// buffer.
void append_json_new_reading(std::string& out, const ReadingValues& r);
void append_json_event(std::string& out, std::string_view name);
// The Date as UTC text, YYYY-MM-DDThh:mm:ssZ, its time of day rounded to
// the nearest second; a Date beyond the runtime's range (years 100 to
// 9999) as that range's nearest end, NaN as its start.
void append_iso_utc(std::string& out, automation::Date d);

inline std::string iso_utc(automation::Date d) {
    std::string out;
    append_iso_utc(out, d);
    return out;
}

}  // namespace trevanqo::tools
