// The satellites a sample receiver sees: fixed tracks across the sky, and
// signal strengths that jitter from second to second by a seeded random
// sequence (the same on every run and every machine), dropping out while
// the view is blocked. Which satellites are used for the fix, and the
// dilution of precision, follow from the signals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trevanqo::generate {

struct SatelliteTrack {
    int prn;                 // GPS 1-32, GLONASS 65-96
    double elevation_deg;    // at the start of the drive
    double azimuth_deg;
    double elevation_rate;   // degrees per second, as a satellite climbs or sets
    double azimuth_rate;
};

struct SatelliteInView {
    int prn;
    int elevation_deg;       // 0-90
    int azimuth_deg;         // 0-359
    std::optional<int> snr;  // dB-Hz; none while the satellite is not tracked
};

struct SkyView {
    std::vector<SatelliteInView> satellites;  // by PRN
    std::vector<int> used;                    // PRNs used for the fix, at most 12
};

// A repeatable random sequence (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    int between(int low, int high);  // uniform in [low, high]
private:
    std::uint64_t state_;
};

// The view `second` seconds after the start. While `blocked`, only a few
// weak signals get through and none is good enough for a fix.
SkyView sky_at(std::span<const SatelliteTrack> tracks, int second, bool blocked, Random& random);

struct Dilution {
    int pdop_tenths, hdop_tenths, vdop_tenths;
};
// A plausible dilution for `satellites_used` satellites (at least 4).
Dilution dilution_for(int satellites_used);

}  // namespace trevanqo::generate
