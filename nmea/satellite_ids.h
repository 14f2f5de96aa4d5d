// From the number a sentence gives a satellite to the daemon's PRN,
// gnssid and svid. NMEA numbers satellites per talker, and 4.10 adds a
// system ID to GSA and GSV; older GN receivers number every system in one
// range (GPS 1-32, SBAS 33-64, GLONASS 65-96). So the talker, the system
// ID when given, and the number's range together say which GNSS it is.
#pragma once

#include <array>
#include <optional>

#include "nmea/sentence_update.h"

namespace trevanqo::nmea {

// nullopt for 0 and numbers no system uses.
std::optional<SatelliteId> satellite_id(std::array<char, 2> talker, std::optional<int> system_id, int number);

}  // namespace trevanqo::nmea
