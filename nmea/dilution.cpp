#include "nmea/dilution.h"

#include <array>
#include <cmath>
#include <utility>
#include <numbers>

namespace trevanqo::nmea {

namespace {

// Inverts a symmetric 4x4 matrix in place by Gauss-Jordan elimination
// with partial pivoting; false when it is singular.
bool invert(double (&a)[4][4]) {
    double inv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        for (int c = 0; c < 4; ++c) {
            std::swap(a[col][c], a[pivot][c]);
            std::swap(inv[col][c], inv[pivot][c]);
        }
        const double d = a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= d;
            inv[col][c] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                inv[r][c] -= f * inv[col][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) a[r][c] = inv[r][c];
    return true;
}

// The sine and cosine of an angle in degrees. GSV gives whole degrees
// from -90 to 359: those come from a table made once.
std::pair<double, double> sine_cosine(double degrees) {
    constexpr double RAD = std::numbers::pi / 180.0;
    struct Table {
        std::array<std::pair<double, double>, 450> values;
        Table() {
            for (int d = -90; d < 360; ++d) values[static_cast<std::size_t>(d + 90)] = {std::sin(d * RAD), std::cos(d * RAD)};
        }
    };
    static const Table table;
    const int whole = static_cast<int>(degrees);
    if (whole == degrees && whole >= -90 && whole < 360) return table.values[static_cast<std::size_t>(whole + 90)];
    return {std::sin(degrees * RAD), std::cos(degrees * RAD)};
}

}  // namespace

std::optional<GeometryDilution> geometry_dilution(std::span<const LineOfSight> used) {
    if (used.size() < 4) return std::nullopt;
    // H has one row per satellite: the unit vector towards it (east,
    // north, up) and 1 for the clock; the covariance is (H^T H)^-1.
    double q[4][4] = {};
    for (const LineOfSight& s : used) {
        const auto [sin_el, cos_el] = sine_cosine(s.elevation);
        const auto [sin_az, cos_az] = sine_cosine(s.azimuth);
        const double row[4] = {cos_el * sin_az, cos_el * cos_az, sin_el, 1.0};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) q[r][c] += row[r] * row[c];
    }
    if (!invert(q)) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (!(q[i][i] > 0)) return std::nullopt;
    GeometryDilution d;
    d.xdop = std::sqrt(q[0][0]);
    d.ydop = std::sqrt(q[1][1]);
    d.vdop = std::sqrt(q[2][2]);
    d.tdop = std::sqrt(q[3][3]);
    d.hdop = std::sqrt(q[0][0] + q[1][1]);
    d.pdop = std::sqrt(q[0][0] + q[1][1] + q[2][2]);
    d.gdop = std::sqrt(q[0][0] + q[1][1] + q[2][2] + q[3][3]);
    return d;
}

}  // namespace trevanqo::nmea
