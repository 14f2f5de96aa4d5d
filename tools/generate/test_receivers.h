// Recordings of receivers of our own, for comparing the daemon reports
// with Debian's gpsd on the same streams (tests/serve/test_gpsd_compare.py).
// Each is built from fixed numbers and a seeded random sequence, so it is
// the same on every run:
//
//   ublox-gn.nmea     a u-blox-like multi-GNSS receiver, 1 Hz, NMEA 4.10:
//                     GNRMC (mode and navigational status), GNVTG, GNGGA,
//                     a GNGSA per system with its system ID, GPGSV, GLGSV,
//                     GAGSV and GBGSV with signal IDs, GNGST; positions to
//                     five decimals of a minute; two minutes, moving.
//   ten-hz.nmea       a GPS receiver at 10 Hz: GPRMC, GPGGA, GPGSA every
//                     tenth of a second, its GSV series once a second.
//   ubx-mixed.nmea    the u-blox receiver with UBX frames (binary, some
//                     holding 0x24 "$" bytes) written just before some of
//                     its sentences, without a line end between them.
//   stationary.nmea   a receiver at rest with the fields it leaves empty:
//                     no speed or course in RMC, no geoid separation in
//                     GGA, satellites without SNR; it starts without a fix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::generate {

struct Recording {
    std::string_view name;
    std::string bytes;
};

std::vector<Recording> test_receivers();

}  // namespace trevanqo::generate
