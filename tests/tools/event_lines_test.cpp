// The writers of the tools' event lines check the values they format:
// any Date gives a valid time (UBSan saw a float-to-int overflow before),
// and a non-finite Single gives JSON's null, a GPX track no point.
#include "tools/event_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tools/gpx_track.h"

namespace trevanqo::tools {
namespace {

TEST(EventLines, EveryDateGivesAValidTime) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double date;
        const char* text;
    };
    const Row rows[] = {
        {36892.5, "2001-01-01T12:00:00Z"},
        {-1.25, "1899-12-29T06:00:00Z"},  // the day counts back, the time forwards
        {2958465.9999999, "9999-12-31T23:59:59Z"},
        {1e39, "9999-12-31T23:59:59Z"},
        {inf, "9999-12-31T23:59:59Z"},
        {-1e300, "0100-01-01T00:00:00Z"},
        {-inf, "0100-01-01T00:00:00Z"},
        {std::nan(""), "0100-01-01T00:00:00Z"},
    };
    for (const Row& row : rows) EXPECT_EQ(iso_utc(row.date), row.text) << row.date;
}

TEST(EventLines, NonFiniteSinglesAreNullInJsonAndNoGpxPoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::string json;
    append_json_new_reading(json, {nan, std::numeric_limits<float>::infinity(), 1.5f, -0.0f, 36892.5, true});
    EXPECT_EQ(json, "{\"event\":\"NewReading\",\"latitude\":null,\"longitude\":null,\"speed\":1.5,\"direction\":-0,"
                    "\"gmt\":\"2001-01-01T12:00:00Z\",\"locked\":true}");
    std::string gpx;
    append_gpx_point(gpx, nmea::Fix{.mode = 2, .latitude = std::nan(""), .longitude = 1.0});
    append_gpx_point(gpx, nmea::Fix{.mode = 2, .latitude = 1.0, .longitude = -std::numeric_limits<double>::infinity()});
    EXPECT_EQ(gpx, "");
    append_gpx_point(gpx, nmea::Fix{.mode = 2, .latitude = 1.0, .longitude = 2.0});
    EXPECT_NE(gpx.find("<trkpt lat=\"1.000000000\" lon=\"2.000000000\">"), std::string::npos) << gpx;
}

}  // namespace
}  // namespace trevanqo::tools
