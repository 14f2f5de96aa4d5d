// The sentences a receiver sends in one second: RMC, VTG, GGA, GSA (one for
// each constellation) and the GSV series of each constellation, in that
// order, each a complete line with its checksum and CR LF.
//
// Without a fix the receiver still knows the time: RMC has status V, a
// valid time and date and empty position, speed and course; GGA has fix
// quality 0; GSA reports no fix (mode 1).
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/generate/drive_model.h"
#include "tools/generate/sky.h"

namespace trevanqo::generate {

struct Constellation {
    std::string_view gsv_talker;  // "GP" for GPS, "GL" for GLONASS
    SkyView view;
};

struct Epoch {
    std::chrono::sys_seconds utc;
    std::optional<Fix> fix;       // none while the receiver has no fix
    int altitude_decimetres = 0;  // above mean sea level
    std::vector<Constellation> constellations;
};

// `fix_talker` names RMC, VTG, GGA and GSA: "GP" for a GPS-only receiver,
// "GN" for one that combines constellations.
std::vector<std::string> epoch_sentences(std::string_view fix_talker, const Epoch& epoch);

// Text forms shared with the samples' headers.
std::string utc_time_field(std::chrono::sys_seconds t);  // "235430.00"
std::string utc_date_field(std::chrono::sys_seconds t);  // "140624"
std::string latitude_field(double deg);                  // "3544.0320,N"
std::string longitude_field(double deg);                 // "07844.8670,W"

}  // namespace trevanqo::generate
