#include "nmea/satellite_ids.h"

namespace trevanqo::nmea {

namespace {

enum Gnss { GPS = 0, SBAS = 1, GALILEO = 2, BEIDOU = 3, QZSS = 5, GLONASS = 6 };

// The system a talker or a 4.10 system ID names; -1 for GN without a
// system ID, where the number's range decides.
int system_of(std::array<char, 2> talker, std::optional<int> system_id) {
    if (system_id) {
        switch (*system_id) {
        case 1: return GPS;
        case 2: return GLONASS;
        case 3: return GALILEO;
        case 4: return BEIDOU;
        case 5: return QZSS;
        default: return -1;
        }
    }
    const char a = talker[0], b = talker[1];
    if (a == 'G' && b == 'P') return GPS;
    if (a == 'G' && b == 'L') return GLONASS;
    if (a == 'G' && b == 'A') return GALILEO;
    if ((a == 'G' && b == 'B') || (a == 'B' && b == 'D')) return BEIDOU;
    if (a == 'G' && b == 'Q') return QZSS;
    return -1;
}

}  // namespace

std::optional<SatelliteId> satellite_id(std::array<char, 2> talker, std::optional<int> system_id, int n) {
    if (n <= 0) return std::nullopt;
    int gnss = system_of(talker, system_id);
    // Numbers in the shared ranges say the system themselves, whatever
    // the talker: GPS receivers report SBAS as 33-64, many GLONASS ones
    // their satellites as 65-96.
    if (gnss == GPS || gnss == -1 || gnss == GLONASS) {
        if (n >= 33 && n <= 64) return SatelliteId{n + 87, SBAS, n + 87};
        if (n >= 65 && n <= 96) return SatelliteId{n, GLONASS, n - 64};
        if (n >= 193 && n <= 202) return SatelliteId{n, QZSS, n - 192};
        if (gnss == -1) gnss = GPS;
    }
    switch (gnss) {
    case GPS:
        if (n <= 32) return SatelliteId{n, GPS, n};
        break;
    case GLONASS:
        if (n <= 32) return SatelliteId{n + 64, GLONASS, n};
        break;
    case GALILEO:
        if (n <= 36) return SatelliteId{n + 300, GALILEO, n};
        break;
    case BEIDOU:
        if (n <= 63) return SatelliteId{n + 400, BEIDOU, n};
        break;
    case QZSS:
        if (n <= 10) return SatelliteId{n + 192, QZSS, n};
        if (n >= 193 && n <= 202) return SatelliteId{n, QZSS, n - 192};
        break;
    }
    return std::nullopt;
}

}  // namespace trevanqo::nmea
