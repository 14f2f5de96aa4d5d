// `trevanqo decode --format gpx` read back by gpsbabel, a GPX and NMEA
// reader that no one here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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
    double altitude = 0;  // metres; 0 where gpsbabel has none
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
    // Only a track with elevations has the column.
    const std::size_t altitude = std::find(header.begin(), header.end(), "Altitude") - header.begin();
    std::vector<Point> points;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields_of(line);
        if (f.size() < header.size()) continue;
        Point p;
        p.latitude = std::stod(f[lat]);
        p.longitude = std::stod(f[lon]);
        if (notes < f.size()) p.notes = f[notes];
        if (altitude < f.size() && !f[altitude].empty()) p.altitude = std::stod(f[altitude]);
        std::string d = f[date];
        for (char& c : d)
            if (c == '/') c = '-';
        p.time = d + "T" + f[time].substr(0, 8) + "Z";
        points.push_back(p);
    }
    return points;
}

// The fixes of decode --format gpsd: its TPV lines with a position. The
// notes hold the speed in m/s and the track, to compare with the desc.
std::vector<Point> decoded_fixes(const std::string& file) {
    const CommandResult r = run_command(EXE + " decode --format gpsd '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Point> points;
    auto value = [](const std::string& line, const std::string& key) {
        const std::size_t at = line.find("\"" + key + "\":");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size() + 3;
        return line.substr(from, line.find_first_of(",}", from) - from);
    };
    for (const std::string& line : lines_of(r.out)) {
        if (line.rfind("{\"class\":\"TPV\"", 0) != 0 || value(line, "lat").empty()) continue;
        Point p;
        p.latitude = std::stod(value(line, "lat"));
        p.longitude = std::stod(value(line, "lon"));
        if (!value(line, "altMSL").empty()) p.altitude = std::stod(value(line, "altMSL"));
        p.notes = value(line, "speed") + " " + value(line, "track");
        const std::string time = value(line, "time");
        p.time = time.substr(1, 19) + "Z";  // to the second, as gpsbabel prints it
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

// Every fix with a position is a point, with the fix's position at full
// precision, altitude, time, and speed and track in its desc.
TEST_F(Gpx, GpsbabelReadsBackTheFixes) {
    const std::string drive = SAMPLES + "/drive-raleigh.nmea";
    const std::vector<Point> fixes = decoded_fixes(drive);
    const std::string gpx = gpx_of(drive);
    const std::vector<Point> points = gpsbabel_points("gpx", gpx, dir_);
    ASSERT_EQ(points.size(), fixes.size());
    // One more than the component's readings: the second whose RMC fails
    // its checksum still has its GGA and VTG.
    ASSERT_EQ(points.size(), 575u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // gpsbabel prints six decimals.
        EXPECT_NEAR(points[i].latitude, fixes[i].latitude, 5e-7);
        EXPECT_NEAR(points[i].longitude, fixes[i].longitude, 5e-7);
        EXPECT_NEAR(points[i].altitude, fixes[i].altitude, 1e-3);
        EXPECT_EQ(points[i].time, fixes[i].time);
        // "40.5 kn 60 deg" against "20.835 60.0000"
        const std::string& notes = points[i].notes;
        const std::size_t kn = notes.find(" kn ");
        ASSERT_NE(kn, std::string::npos) << notes;
        const std::size_t space = fixes[i].notes.find(' ');
        EXPECT_NEAR(std::stod(notes.substr(0, kn)) * 1852.0 / 3600.0, std::stod(fixes[i].notes.substr(0, space)), 5e-4);
        EXPECT_DOUBLE_EQ(std::stod(notes.substr(kn + 4)), std::stod(fixes[i].notes.substr(space + 1)));
    }
    // Plain decimals within the schema's ranges, and the fix's quality.
    std::ifstream in(gpx);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(std::regex_search(text, std::regex("[0-9][eE][-+0-9]")));
    EXPECT_EQ(text.find("\"-0.0"), std::string::npos);
    for (const char* element : {"<ele>", "<fix>3d</fix>", "<sat>", "<hdop>", "<vdop>", "<pdop>"})
        EXPECT_NE(text.find(element), std::string::npos) << element;
}

// On RMC sentences alone, gpsbabel's own NMEA decoder finds the same
// points: both keep the sentences' full precision, and gpsbabel prints
// both with six decimals, so they agree to its last digit. Times agree to
// the whole second, which is all these sentences carry.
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
        EXPECT_NEAR(ours[i].latitude, theirs[i].latitude, 1.01e-6);
        EXPECT_NEAR(ours[i].longitude, theirs[i].longitude, 1.01e-6);
        EXPECT_EQ(ours[i].time, theirs[i].time);
    }
}

}  // namespace
}  // namespace trevanqo::testing
