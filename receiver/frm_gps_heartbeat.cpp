// The heartbeat, every 15 s from the load on. In simulator mode (Mode 1)
// a tick feeds the fixed simulator sentence straight to the decoder: it
// does not pass the framing, so neither LastSentence nor the checksum rule
// applies to it (its "*7B" is known not to match). In any other mode the
// tick is the no-data watchdog: more than mNoData_Seconds whole seconds
// since the last decoded RMC sentence (or the load) shows the no-data
// display and raises NoData, at every such tick. A clock set back gives a
// negative difference, so NoData waits until the clock has passed that
// time again by the limit.
#include <cmath>

#include "receiver/frm_gps.h"

namespace trevanqo::receiver {

namespace {
constexpr std::int16_t GPS_MODE_SIMULATOR = 1;

// Clock readings are taken to the whole second; rounding absorbs the
// binary fraction of a Date.
std::int64_t whole_seconds(automation::Date d) { return static_cast<std::int64_t>(std::floor(d * 86400.0 + 0.5)); }
}  // namespace

void frmGPS::heartbeat() {
    if (mode_ == GPS_MODE_SIMULATOR) {
        Parse_Sentence(SIMULATOR_SENTENCE);
        return;
    }
    const std::int64_t elapsed = whole_seconds(platform_->clock().now_local()) - whole_seconds(mLast_Data_Time);
    if (elapsed > mNoData_Seconds) {
        Show_No_Data();
        raise_no_data();
    }
}

}  // namespace trevanqo::receiver
