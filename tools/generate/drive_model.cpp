/*
 * Turns a list of legs into one fix per second by simulating a vehicle. drive() hands the legs in
 * order to a Vehicle, whose speed, course and position carry over from one leg to the next, so the
 * order of the legs matters. Each second a target speed is chosen, step() brings speed and course
 * towards their targets within fixed limits, and the position then moves by the rounded values
 * before the fix is recorded. Nothing random is used, so the same route gives the same fixes.
 */
#include "tools/generate/drive_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace trevanqo::generate {

namespace {

constexpr double ACCELERATION_KNOTS_PER_S = 2.5;
constexpr double BRAKING_KNOTS_PER_S = 4.0;
constexpr double TURNING_SPEED_KNOTS = 12.0;   // through a corner
constexpr double CORNER_DEG = 20.0;            // a heading error this large is a corner
constexpr double TOP_SPEED_KNOTS = 60.0;

double radians(double deg) { return deg * std::numbers::pi / 180.0; }
double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

// The signed turn from `from` to `to`, in (-180, 180].
double heading_error(double from, double to) {
    // From 350 to 10 the remainder is -340, and adding 360 gives 20. An exact reversal comes out
    // as +180, a clockwise turn.
    double e = std::fmod(to - from, 360.0);
    if (e <= -180.0) e += 360.0;
    if (e > 180.0) e -= 360.0;
    return e;
}

// Drivers do not hold a speed exactly: a slow, smooth wander of about a knot.
double wander_knots(int second) {
    return 0.8 * std::sin(second * (2.0 * std::numbers::pi / 37.0)) +
           0.4 * std::sin(second * (2.0 * std::numbers::pi / 13.0));
}

class Vehicle {
public:
    explicit Vehicle(const RouteStart& start)
        : lat_(start.latitude_deg), lon_(start.longitude_deg), course_(start.course_deg) {
        fixes_.push_back(current(0, rounded_course()));
    }

    void drive_leg(const Leg& leg) {
        for (int s = 0; s < leg.drive_seconds; ++s) {
            const int remaining = leg.drive_seconds - s;
            step(target_speed(leg, remaining), leg.heading_deg, leg.turn_rate_deg_per_s);
        }
        // With the present course as heading the vehicle does not turn, and any speed left from
        // the drive is braked away here.
        for (int s = 0; s < leg.stop_seconds; ++s) step(0.0, course_, 0.0);
    }

    std::vector<Fix> take() { return std::move(fixes_); }

private:
    double target_speed(const Leg& leg, int remaining_seconds) const {
        const double error = std::abs(heading_error(course_, leg.heading_deg));
        // At 22 knots, 22 / 4 rounds up to 6, so braking starts with 6 seconds left. The test is
        // made afresh each second with the falling speed.
        if (leg.stop_seconds > 0 && remaining_seconds <= std::ceil(speed_ / BRAKING_KNOTS_PER_S)) return 0.0;
        double target = leg.cruise_knots + wander_knots(second_);
        if (error > CORNER_DEG) target = std::min(target, TURNING_SPEED_KNOTS);
        return std::clamp(target, 0.0, TOP_SPEED_KNOTS);
    }

    void step(double target_knots, double heading_deg, double turn_rate) {
        ++second_;
        if (target_knots > speed_)
            speed_ = std::min(target_knots, speed_ + ACCELERATION_KNOTS_PER_S);
        else
            speed_ = std::max(target_knots, speed_ - BRAKING_KNOTS_PER_S);

        // Steer only while rolling; ease out of the turn as the heading nears.
        if (speed_ > 0.5) {
            const double error = heading_error(course_, heading_deg);
            // At a turn rate of 8, an error of 90 asks for 36 degrees and gets 8, while an error
            // of 10 gets 4. A fixed share alone would only creep towards the heading, so the last
            // 0.05 degrees are taken whole.
            double turn = std::clamp(0.4 * error, -turn_rate, turn_rate);
            if (std::abs(error) < 0.05) turn = error;
            course_ = std::fmod(course_ + turn + 360.0, 360.0);
        }

        // speed_ itself stays unrounded, so rounding does not build up from second to second.
        const int speed_tenths = static_cast<int>(std::lround(speed_ * 10.0));
        const int course_tenths = rounded_course();
        move(speed_tenths / 10.0 * METRES_PER_KNOT_SECOND, course_tenths / 10.0);
        fixes_.push_back(current(speed_tenths, course_tenths));
    }

    // A course of 359.96 rounds to 3600 tenths, which the remainder brings back to 0.
    int rounded_course() const { return static_cast<int>(std::lround(course_ * 10.0)) % 3600; }

    // The destination point along a great circle.
    void move(double metres, double course_deg) {
        // Standing still keeps the coordinates exactly, where a pass through the trigonometry
        // could shift their last digits.
        if (metres <= 0.0) return;
        const double delta = metres / EARTH_RADIUS_M;
        const double theta = radians(course_deg);
        const double phi1 = radians(lat_);
        const double lambda1 = radians(lon_);
        const double phi2 =
            std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
        const double lambda2 =
            lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                 std::cos(delta) - std::sin(phi1) * std::sin(phi2));
        lat_ = degrees(phi2);
        lon_ = degrees(lambda2);
        distance_ += metres;
    }

    Fix current(int speed_tenths, int course_tenths) const {
        return {lat_, lon_, speed_tenths, course_tenths, distance_};
    }

    double lat_, lon_, course_;
    double speed_ = 0.0;  // knots, unrounded
    double distance_ = 0.0;
    int second_ = 0;
    std::vector<Fix> fixes_;
};

}  // namespace

// Starts at 1 for the fix at the start: one leg of 30 seconds' driving and a 10 second stop gives
// 41.
int route_seconds(std::span<const Leg> legs) {
    int n = 1;
    for (const Leg& leg : legs) n += leg.drive_seconds + leg.stop_seconds;
    return n;
}

std::vector<Fix> drive(const RouteStart& start, std::span<const Leg> legs) {
    Vehicle vehicle(start);
    for (const Leg& leg : legs) vehicle.drive_leg(leg);
    return vehicle.take();
}

}  // namespace trevanqo::generate
