// The vehicle of a sample drive: a route as a list of legs, driven one
// second at a time.
//
// A leg is a stretch of road with one heading: the driver turns into it,
// speeds up to its cruising speed (a little uneven, as drivers are), and,
// if the leg ends at a light or a stop sign, brakes in time to stand still
// for the leg's stop. Turns ease in and out and are taken slowly. Every
// second the speed and course are rounded to the tenths a receiver
// reports, and the position moves by exactly that speed for one second
// along that course on a sphere; so the reported speed and course of each
// fix are those of the move from the previous fix to it, and a reader can
// check one against the other.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace trevanqo::generate {

struct Leg {
    std::string_view description;      // for the sample's header ("east to the highway ramp")
    double heading_deg;                // course steered on the leg, degrees clockwise from true north
    double cruise_knots;               // 0 to 60
    int drive_seconds;                 // time on the leg, the turn into it included
    int stop_seconds = 0;              // standing still at its end
    double turn_rate_deg_per_s = 8.0;  // how briskly the turn into the leg is taken
};

struct RouteStart {
    double latitude_deg;   // north positive
    double longitude_deg;  // east positive
    double course_deg;     // the direction the vehicle stands in
};

struct Fix {
    double latitude_deg;    // full precision; the sentences round it
    double longitude_deg;
    int speed_tenths_knot;  // as reported: 224 is 22.4 knots
    int course_tenths_deg;  // 0 to 3599
    double distance_m;      // driven since the start
};

inline constexpr double EARTH_RADIUS_M = 6371000.0;
inline constexpr double METRES_PER_KNOT_SECOND = 1852.0 / 3600.0;

// One fix for every second of the route: the first at the start, standing
// still, then one for each second of every leg's driving and stop.
std::vector<Fix> drive(const RouteStart& start, std::span<const Leg> legs);

// The number of fixes drive() returns for `legs`.
int route_seconds(std::span<const Leg> legs);

}  // namespace trevanqo::generate
