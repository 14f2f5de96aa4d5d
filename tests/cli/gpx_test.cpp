// `trevanqo decode --format gpx` read back by gpsbabel, a GPX and NMEA
// reader that no one here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

namespace fs = std::filesystem;

const std::string EXE = TREVANQO_EXE;
const std::string SAMPLES = TREVANQO_SAMPLES;

struct Point {
    double latitude = 0, longitude = 0;
    std::string notes;  // the desc: "12.3 kn 180 deg"
    std::string time;   // "YYYY-MM-DDThh:mm:ssZ"
};

// The fields of a CSV line; a quoted field holds no comma here.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line.substr(0, line.find('\r')));  // gpsbabel ends its lines with CR LF
    while (std::getline(in, field, ',')) {
        if (field.size() >= 2 && field.front() == '"') field = field.substr(1, field.size() - 2);
        fields.push_back(field);
    }
    return fields;
}

// The track points gpsbabel reads from `file` in `format`, through its
// unicsv writer (times in UTC).
std::vector<Point> gpsbabel_points(const std::string& format, const std::string& file, const std::string& dir) {
    const std::string csv = dir + "/points.csv";
    const CommandResult r = run_command("gpsbabel -t -i " + format + " -f '" + file + "' -o unicsv,utc=0 -F '" + csv + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = fields_of(line);
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return std::size_t{0};
    };
    const std::size_t lat = column("Latitude"), lon = column("Longitude"), date = column("Date"),
                      time = column("Time");
    const std::size_t notes = format == "gpx" ? column("Notes") : header.size();
    std::vector<Point> points;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields_of(line);
        if (f.size() < header.size()) continue;
        Point p;
        p.latitude = std::stod(f[lat]);
        p.longitude = std::stod(f[lon]);
        if (notes < f.size()) p.notes = f[notes];
        std::string d = f[date];
        for (char& c : d)
            if (c == '/') c = '-';
        p.time = d + "T" + f[time].substr(0, 8) + "Z";
        points.push_back(p);
    }
    return points;
}

// The readings of decode's JSON lines, with the desc the GPX should carry.
std::vector<Point> decoded_points(const std::string& file) {
    const CommandResult r = run_command(EXE + " decode '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Point> points;
    auto value = [](const std::string& line, const std::string& key) {
        const std::size_t at = line.find("\"" + key + "\":") + key.size() + 3;
        return line.substr(at, line.find_first_of(",}", at) - at);
    };
    for (const std::string& line : lines_of(r.out)) {
        if (line.rfind("{\"event\":\"NewReading\"", 0) != 0) continue;
        Point p;
        p.latitude = std::stod(value(line, "latitude"));
        p.longitude = std::stod(value(line, "longitude"));
        p.notes = value(line, "speed") + " kn " + value(line, "direction") + " deg";
        const std::string gmt = value(line, "gmt");
        p.time = gmt.substr(1, gmt.size() - 2);
        points.push_back(p);
    }
    return points;
}

class Gpx : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v gpsbabel >/dev/null") != 0) GTEST_SKIP() << "gpsbabel is not installed";
    }
    std::string gpx_of(const std::string& input) {
        const std::string gpx = dir_ + "/track.gpx";
        const CommandResult r = run_command("{ " + EXE + " decode --format gpx '" + input + "' >'" + gpx +
                                            "' && cat '" + gpx + "'; }");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"", 0), 0u);
        const std::vector<std::string> lines = lines_of(r.out);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "  <trk>"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "    <trkseg>"), 1);
        EXPECT_EQ(lines.back(), "</gpx>");
        return gpx;
    }
    const ScratchDir scratch_{"gpx"};
    const std::string dir_ = scratch_.path();
};

// Every reading is a point, with the event's position, time, and speed and
// course in its desc.
TEST_F(Gpx, GpsbabelReadsBackTheEvents) {
    const std::string drive = SAMPLES + "/drive-raleigh.nmea";
    const std::vector<Point> events = decoded_points(drive);
    const std::vector<Point> points = gpsbabel_points("gpx", gpx_of(drive), dir_);
    ASSERT_EQ(points.size(), events.size());
    ASSERT_EQ(points.size(), 574u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // gpsbabel prints six decimals.
        EXPECT_NEAR(points[i].latitude, events[i].latitude, 5e-7);
        EXPECT_NEAR(points[i].longitude, events[i].longitude, 5e-7);
        EXPECT_EQ(points[i].time, events[i].time);
        EXPECT_EQ(points[i].notes, events[i].notes);
    }
}

// A Single's spacing at `degrees`: 2^-23 of the power of two below it.
double single_spacing(double degrees) { return std::ldexp(1.0, std::ilogb(std::fabs(degrees)) - 23); }

// On RMC sentences alone, gpsbabel's own NMEA decoder finds the same
// points. Positions agree closely, not exactly: gpsbabel keeps doubles,
// while the receiver rounds to a Single at each step of an angle (the
// degrees, the minutes over 60, their sum), which puts it up to two
// Singles' spacing off the exact value: within 1e-5 degrees for the
// latitudes near 35.7 (spacing 3.8e-6), up to 1.6e-5 for the longitudes
// near 78.7 (spacing 7.6e-6). Both sides are then printed by gpsbabel with
// six decimals. Times agree to the whole second: the GPX time is the
// reading's GMT rounded to the second, and these sentences carry none
// finer.
TEST_F(Gpx, OnRmcAloneGpsbabelsOwnDecodeGivesTheSamePoints) {
    std::ifstream in(SAMPLES + "/drive-raleigh.nmea", std::ios::binary);
    const std::string rmc_only = dir_ + "/rmc.nmea";
    std::ofstream out(rmc_only, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("$GPRMC,", 0) == 0) out << line << "\n";
    out.close();

    const std::vector<Point> ours = gpsbabel_points("gpx", gpx_of(rmc_only), dir_);
    const std::vector<Point> theirs = gpsbabel_points("nmea", rmc_only, dir_);
    ASSERT_GT(ours.size(), 500u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ours[i].latitude, theirs[i].latitude, 1e-5);
        EXPECT_NEAR(ours[i].longitude, theirs[i].longitude, 2 * single_spacing(theirs[i].longitude) + 1e-6);
        EXPECT_EQ(ours[i].time, theirs[i].time);
    }
}

}  // namespace
}  // namespace trevanqo::testing
