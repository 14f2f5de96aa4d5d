#include "tools/generate/sky.h"

#include <algorithm>
#include <cmath>

namespace trevanqo::generate {

namespace {
constexpr int USABLE_SNR = 30;       // weaker signals are tracked but not used
constexpr int MAX_USED = 12;         // channels of a GSA sentence
constexpr int SIGNALS_WHEN_BLOCKED = 3;
}  // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int Random::between(int low, int high) {
    const auto span = static_cast<std::uint64_t>(high - low + 1);
    return low + static_cast<int>(next() % span);
}

SkyView sky_at(std::span<const SatelliteTrack> tracks, int second, bool blocked, Random& random) {
    SkyView view;
    int weak_signals = 0;
    for (const SatelliteTrack& t : tracks) {
        const double elevation = std::clamp(t.elevation_deg + t.elevation_rate * second, 0.0, 90.0);
        const double azimuth = std::fmod(t.azimuth_deg + t.azimuth_rate * second + 360.0, 360.0);
        SatelliteInView sat{t.prn, static_cast<int>(std::lround(elevation)),
                            static_cast<int>(std::lround(azimuth)) % 360, std::nullopt};
        // Draw for every satellite every second, so a blocked stretch does
        // not shift the sequence of the seconds after it.
        const int jitter = random.between(-2, 2);
        const int strong = static_cast<int>(std::lround(24.0 + elevation * 0.3)) + jitter;
        if (!blocked)
            sat.snr = strong;
        else if (weak_signals < SIGNALS_WHEN_BLOCKED && elevation > 45.0) {
            sat.snr = 14 + jitter + weak_signals;
            ++weak_signals;
        }
        if (sat.snr && *sat.snr >= USABLE_SNR && static_cast<int>(view.used.size()) < MAX_USED)
            view.used.push_back(sat.prn);
        view.satellites.push_back(sat);
    }
    std::sort(view.satellites.begin(), view.satellites.end(),
              [](const SatelliteInView& a, const SatelliteInView& b) { return a.prn < b.prn; });
    std::sort(view.used.begin(), view.used.end());
    return view;
}

Dilution dilution_for(int satellites_used) {
    // HDOP falls as satellites are added; PDOP and VDOP follow it.
    static constexpr int hdop_by_count[] = {99, 99, 99, 99, 21, 16, 13, 11, 10, 9, 8, 8, 7};
    const int n = std::clamp(satellites_used, 0, 12);
    const int hdop = hdop_by_count[n];
    return {hdop * 17 / 10, hdop, hdop * 14 / 10};
}

}  // namespace trevanqo::generate
