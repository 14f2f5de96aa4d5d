// Dilution of precision from the geometry of the satellites used: the
// receiver gives PDOP, HDOP and VDOP in GSA; the east, north, time and
// geometric dilutions (xdop, ydop, tdop, gdop) that clients show follow
// from the satellites' elevations and azimuths, by the least-squares
// covariance of a position and clock solution.
#pragma once

#include <optional>
#include <span>

namespace trevanqo::nmea {

struct LineOfSight {
    double elevation, azimuth;  // degrees
};

struct GeometryDilution {
    double xdop, ydop, vdop, tdop, hdop, pdop, gdop;
};

// Nothing with fewer than four satellites, or a geometry that fixes no
// position (satellites all in one plane).
std::optional<GeometryDilution> geometry_dilution(std::span<const LineOfSight> used);

}  // namespace trevanqo::nmea
