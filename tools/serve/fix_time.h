// The time of a TPV report.
//
// A reading's GMT holds whole seconds: the component drops the fraction of
// the RMC time field when it decodes. Clients of the GPS daemon protocol
// expect milliseconds, and a receiver sending ten fixes a second must give
// ten distinct times. So the report's time is the reading's GMT with the
// fraction of the RMC time field put back, read from the sentence the
// reading was decoded from (Last_NMEA_Sentence at NewReading).
#pragma once

#include <string>
#include <string_view>

#include "automation/variant.h"

namespace trevanqo::tools::serve {

// "YYYY-MM-DDThh:mm:ss.mmmZ": `gmt` to the second, the milliseconds from
// the time field of `rmc` ("hhmmss.sss"; fewer digits are padded, more
// are cut). ".000" when `rmc` is no RMC sentence or its time has no
// fraction.
std::string fix_time(automation::Date gmt, std::string_view rmc);

// Seconds since 1970-01-01 UTC of a UTC Date.
double unix_seconds(automation::Date gmt);

// The first three digits of the fraction of an RMC sentence's time field,
// padded with zeros: "123519.2" gives 200. 0 when there is none.
int rmc_time_milliseconds(std::string_view rmc);

}  // namespace trevanqo::tools::serve
