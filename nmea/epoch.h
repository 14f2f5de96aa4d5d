// One reporting cycle of a receiver, as the daemon's clients get it: the
// fix (TPV), the sky (SKY) and the error statistics (GST). Every quantity
// is optional and stays empty unless the cycle's sentences gave it or it
// follows from what they gave. Units: degrees, metres, metres per second,
// seconds; time as seconds since 1970-01-01 UTC with the receiver's
// fraction.
#pragma once

#include <array>
#include <optional>

#include "nmea/sentence_update.h"

namespace trevanqo::nmea {

// The daemon's fix status.
enum class FixStatus : int { Unknown = 0, Gps = 1, Dgps = 2, RtkFixed = 3, RtkFloat = 4, DeadReckoning = 5,
                             GnssDeadReckoning = 6, Surveyed = 7, Simulated = 8 };

struct Dilution {
    std::optional<double> xdop{}, ydop{}, vdop{}, tdop{}, hdop{}, pdop{}, gdop{};
};

struct Fix {
    int mode = 0;  // 0 not seen, 1 no fix, 2 two-dimensional, 3 three-dimensional
    FixStatus status = FixStatus::Unknown;
    std::optional<double> time{};
    std::optional<double> latitude{}, longitude{};  // longitude within [-180, 180), never -0
    std::optional<double> altitude_hae{}, altitude_msl{}, geoid_separation{};
    std::optional<double> speed{}, track{}, climb{};  // m/s, degrees, m/s
    std::optional<double> magnetic_variation{};
    // Expected errors (95 %): time (s), east, north, vertical, horizontal,
    // spherical (m), as the daemon estimates them from the DOPs (gpsd 3.22
    // does not use GST for them either; GST is reported on its own).
    std::optional<double> ept{}, epx{}, epy{}, epv{}, eph{}, sep{};
    // What the errors came from, for track formats that carry them: the
    // dilutions and the number of satellites used (GGA, else GSA's list).
    Dilution dops{};
    std::optional<int> satellites_used{};
};

struct SkySatellite {
    SatelliteInView view;
    bool used = false;
};

struct Sky {
    std::optional<double> time{};
    Dilution dops{};
    static constexpr int MAX = 128;
    std::array<SkySatellite, MAX> satellites{};
    int count = 0;
    int used_count() const;
};

struct ErrorStatistics {
    std::optional<double> time{};
    std::optional<double> rms{}, major{}, minor{}, orient{}, lat{}, lon{}, alt{};
};

}  // namespace trevanqo::nmea
