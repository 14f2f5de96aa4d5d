// The sample drives: the committed files are what the generator writes,
// and they hold what their headers promise, checked against NMEA 0183 with
// a small reader of the tests' own (nmea_test_lines.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>

#include <unistd.h>

#include "tests/tools/nmea_test_lines.h"

namespace trevanqo::tools::test {
namespace {

// Regenerates two NMEA recordings and compares them byte for byte with the committed files, then
// checks what the recordings hold. The suite reads each file once into shared strings, and the
// tests turn those bytes into lines, and the lines into RMC fixes where time or motion matters.
// Sentences are checked against each other, so time, status, course and speed must agree wherever
// they are repeated. Planted faults are counted exactly, so a missing fault fails a test just as
// an extra one does.
const std::string SAMPLES = TREVANQO_SAMPLES_DIR;
// A knot is 1852 m an hour, so 60 knots moves a fix by about 30.9 m in one second.
constexpr double METRES_PER_KNOT_SECOND = 1852.0 / 3600.0;

class SampleDrive : public ::testing::Test {
protected:
    // The strings live from here to TearDownTestSuite, and the accessors dereference them without
    // a check, so they may be called only from within a test.
    static void SetUpTestSuite() {
        raleigh_bytes = new std::string(read_file(SAMPLES + "/drive-raleigh.nmea"));
        gn_bytes = new std::string(read_file(SAMPLES + "/drive-short-gn.nmea"));
    }
    static void TearDownTestSuite() {
        delete raleigh_bytes;
        delete gn_bytes;
    }
    static std::vector<SampleLine> raleigh() { return sample_lines(*raleigh_bytes); }
    static std::vector<SampleLine> gn() { return sample_lines(*gn_bytes); }

    inline static std::string* raleigh_bytes = nullptr;
    inline static std::string* gn_bytes = nullptr;
};

// Consecutive fixes one second apart moved by the speed and along the
// course that the later one reports.
void expect_motion_matches_speed_and_course(const std::vector<RmcFix>& fixes) {
    // Both counts are checked after the loop, so a recording whose pairs are nearly all skipped
    // cannot pass for want of comparisons.
    int pairs = 0, steered = 0;
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        const RmcFix &a = fixes[i - 1], &b = fixes[i];
        // A silence, a damaged sentence or a lost fix breaks the chain. One damaged RMC costs two
        // pairs, the one it ends and the one it starts.
        if (b.utc_seconds - a.utc_seconds != 1 || !a.checksum_ok || !b.checksum_ok || a.status != 'A' ||
            b.status != 'A')
            continue;
        // A failed ASSERT leaves only this helper; the test that called it goes on with its own
        // checks.
        ASSERT_TRUE(a.latitude_deg && a.longitude_deg && b.latitude_deg && b.longitude_deg && b.speed_knots &&
                    b.course_deg);
        ++pairs;
        const double moved = great_circle_m(*a.latitude_deg, *a.longitude_deg, *b.latitude_deg, *b.longitude_deg);
        // Positions are written to 1/10000 of a minute (0.19 m of latitude).
        EXPECT_NEAR(moved, *b.speed_knots * METRES_PER_KNOT_SECOND, 0.3) << "at " << b.utc_seconds;
        // The course, to its 0.05 degrees of rounding and the angle that
        // the rounding of the two positions can turn the move by.
        if (moved > 3.0) {
            ++steered;
            const double bearing =
                initial_bearing_deg(*a.latitude_deg, *a.longitude_deg, *b.latitude_deg, *b.longitude_deg);
            // The remainder folds the difference into -180 to 180 degrees: bearing 359.9 against
            // course 0.1 gives -0.2, not 359.8.
            const double off = std::remainder(bearing - *b.course_deg, 360.0);
            // The allowance shrinks with distance: about 5.8 degrees for a move of 3 m, about 0.6
            // for one of 30 m. Below 3 m the bearing says too little to be compared.
            const double allowed = 0.05 + std::atan2(0.3, moved) * 180.0 / std::numbers::pi;
            EXPECT_LT(std::abs(off), allowed) << "at " << b.utc_seconds << ": bearing " << bearing << ", course "
                                              << *b.course_deg;
        }
    }
    // With 600 fixes, more than 480 pairs must have been compared.
    EXPECT_GT(pairs, static_cast<int>(fixes.size()) * 8 / 10);
    EXPECT_GT(steered, pairs / 2);
}

TEST_F(SampleDrive, GeneratorWritesTheCommittedFilesByteForByte) {
    // The process number keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("trevanqo-samples-" + std::to_string(getpid()));
    const std::string command = std::string(TREVANQO_GENERATE_SAMPLES) + " '" + dir.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"drive-raleigh.nmea", "drive-short-gn.nmea"}) {
        const std::string written = read_file((dir / name).string());
        const std::string committed = read_file(SAMPLES + "/" + name);
        if (written == committed) continue;
        // Given both ends, mismatch stops at the shorter file's end, so a file that is only cut
        // off is reported at the place where it stops.
        const auto [w, c] = std::mismatch(written.begin(), written.end(), committed.begin(), committed.end());
        ADD_FAILURE() << name << " differs from the generator's output at line "
                      << 1 + std::count(written.begin(), w, '\n') << " (byte " << (w - written.begin())
                      << "); regenerate the samples and commit them";
    }
    // ADD_FAILURE does not leave the test, so the directory is removed after a mismatch too.
    std::filesystem::remove_all(dir);
}

TEST_F(SampleDrive, RaleighLinesFrameAndCarryValidChecksumsExceptTheNoise) {
    const auto lines = raleigh();
    // Counts the leading comment lines; from this index on, every line must hold a sentence.
    std::size_t header = 0;
    while (header < lines.size() && lines[header].text.starts_with("#")) ++header;
    ASSERT_GT(header, 10u) << "the file starts with its header comment";

    int bad_checksums = 0, without_checksum = 0, noisy = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SampleLine& l = lines[i];
        ASSERT_TRUE(l.ends_with_cr_lf) << "line " << i + 1;
        if (i < header) {
            EXPECT_TRUE(l.sentence.empty()) << "a '$' in header line " << i + 1;
            continue;
        }
        ASSERT_FALSE(l.sentence.empty()) << "line " << i + 1 << " holds no sentence";
        EXPECT_TRUE(l.fields[0].starts_with("$GP")) << "line " << i + 1;
        if (!l.noise.empty()) ++noisy;
        // A missing checksum and a wrong one are separate faults, so a line adds to one count at
        // most.
        if (!l.has_checksum) {
            ++without_checksum;
            EXPECT_TRUE(l.is("GSV")) << "the cut-short line is a GSV, line " << i + 1;
        } else if (!l.checksum_ok) {
            ++bad_checksums;
            EXPECT_TRUE(l.is("RMC")) << "the corrupted line is an RMC, line " << i + 1;
        }
    }
    EXPECT_EQ(bad_checksums, 1);
    EXPECT_EQ(without_checksum, 1);
    EXPECT_EQ(noisy, 2);
}

TEST_F(SampleDrive, RaleighTimeStampsAreOneSecondApartExceptOneSilenceOf90s) {
    const auto fixes = rmc_fixes(raleigh());
    EXPECT_GE(fixes.size(), 590u);
    EXPECT_LE(fixes.size(), 610u);
    // Counts how often each step between neighbouring fixes occurs. 600 fixes make 599 steps: 598
    // of one second and one of 90. A repeated or backward time would add another key and fail the
    // comparison.
    std::map<long long, int> steps;
    for (std::size_t i = 1; i < fixes.size(); ++i) ++steps[fixes[i].utc_seconds - fixes[i - 1].utc_seconds];
    EXPECT_EQ(steps, (std::map<long long, int>{{1, static_cast<int>(fixes.size()) - 2}, {90, 1}}));

    // Every other sentence of a second carries that second's time stamp.
    std::set<std::string> rmc_times, gga_times;
    for (const SampleLine& l : raleigh()) {
        if (l.is("RMC")) rmc_times.insert(std::string(l.fields[1]));
        if (l.is("GGA")) gga_times.insert(std::string(l.fields[1]));
    }
    // Equal sets catch both a GGA with a time of its own and an RMC time that has no GGA.
    EXPECT_EQ(gga_times, rmc_times);
}

TEST_F(SampleDrive, RaleighLosesItsFixOnceWithTimeButNoPosition) {
    const auto lines = raleigh();
    const auto fixes = rmc_fixes(lines);
    int stretches = 0, unlocked = 0;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (fixes[i].status != 'V') {
            EXPECT_EQ(fixes[i].status, 'A');
            continue;
        }
        ++unlocked;
        // Counts only the first fix of each run of V, so A V V A V would make two stretches.
        if (i == 0 || fixes[i - 1].status != 'V') ++stretches;
        EXPECT_FALSE(fixes[i].latitude_deg || fixes[i].longitude_deg || fixes[i].speed_knots);
    }
    EXPECT_EQ(stretches, 1);
    EXPECT_GE(unlocked, 10);

    // The map is filled from the whole file before any GGA is looked up, so the order of sentences
    // within a second does not matter here.
    std::map<std::string_view, char> status_at;
    for (const SampleLine& l : lines)
        if (l.is("RMC")) status_at[l.fields[1]] = l.fields[2][0];
    for (const SampleLine& l : lines) {
        if (!l.is("GGA")) continue;
        EXPECT_EQ(l.fields[6], status_at[l.fields[1]] == 'A' ? "1" : "0") << l.text;
    }
}

TEST_F(SampleDrive, RaleighMotionMatchesSpeedAndCourseFrom0To60KnotsWithStops) {
    const auto fixes = rmc_fixes(raleigh());
    expect_motion_matches_speed_and_course(fixes);

    double top = 0;
    int stops = 0, standing = 0;
    for (const RmcFix& f : fixes) {
        if (!f.checksum_ok || !f.speed_knots) continue;
        top = std::max(top, *f.speed_knots);
        standing = *f.speed_knots == 0.0 ? standing + 1 : 0;
        // Counts a stop once, when the run of zero speeds reaches five: twelve seconds at rest
        // make one stop, four make none. Fixes skipped above neither extend nor end a run.
        if (standing == 5) ++stops;
    }
    EXPECT_GE(top, 55.0);
    EXPECT_LE(top, 60.0);
    EXPECT_GE(stops, 3);
}

TEST_F(SampleDrive, RaleighSecondsAreCompleteAndFitTheLineAt4800Baud) {
    // One second: its RMC and the lines after it, up to the next RMC.
    std::vector<std::vector<SampleLine>> seconds;
    for (const SampleLine& l : raleigh()) {
        if (l.is("RMC")) seconds.emplace_back();
        // Lines ahead of the first RMC, the file's header among them, belong to no second and are
        // dropped.
        if (!seconds.empty()) seconds.back().push_back(l);
    }
    int incomplete = 0;
    for (const auto& second : seconds) {
        std::size_t bytes = 0;
        // The 2 adds the CR LF. At 4800 baud, with ten bits on the wire for each byte, one second
        // carries 480 bytes.
        for (const SampleLine& l : second) bytes += l.text.size() + 2;
        EXPECT_LE(bytes, 480u) << second[0].text;

        std::vector<std::string> types;
        for (const SampleLine& l : second) types.emplace_back(l.sentence.substr(3, 3));
        EXPECT_EQ(types, (std::vector<std::string>{"RMC", "VTG", "GGA", "GSA", "GSV", "GSV", "GSV"}))
            << second[0].text;
        // The VTG repeats the RMC's course and speed.
        if (second[0].checksum_ok) {
            // Compared as text, so both sentences must also round alike. An RMC with a wrong
            // checksum is left out, since its fields may be the damaged part.
            EXPECT_EQ(second[1].fields[1], second[0].fields[8]);
            EXPECT_EQ(second[1].fields[5], second[0].fields[7]);
        }
        // A series of three GSV, numbered, listing every satellite in view.
        bool cut_short = false;
        std::size_t listed = 0;
        // The series starts at index 4, after RMC, VTG, GGA and GSA, so i - 3 runs from 1 to 3.
        for (std::size_t i = 4; i < second.size(); ++i) {
            const SampleLine& gsv = second[i];
            if (!gsv.has_checksum) {
                cut_short = true;
                continue;
            }
            EXPECT_EQ(gsv.fields[1], "3");
            EXPECT_EQ(number(gsv.fields[2]), static_cast<double>(i - 3));
            EXPECT_EQ(gsv.fields[3], "11");
            // Four leading fields, then four for each satellite: 20 fields list four satellites
            // and 16 list three, so 4 + 4 + 3 makes the 11 in view.
            listed += (gsv.fields.size() - 4) / 4;
        }
        if (cut_short) {
            ++incomplete;
        } else {
            EXPECT_EQ(listed, 11u) << second[0].text;
        }
    }
    EXPECT_EQ(incomplete, 1);
}

TEST_F(SampleDrive, ShortGnTalksGnForTheFixAndGpGlForTheSatellites) {
    const auto lines = gn();
    std::map<std::string, int> kinds;
    for (const SampleLine& l : lines) {
        ASSERT_TRUE(l.ends_with_cr_lf);
        if (l.text.starts_with("#")) {
            EXPECT_TRUE(l.sentence.empty());
            continue;
        }
        ASSERT_TRUE(l.has_checksum && l.checksum_ok) << l.text;
        EXPECT_TRUE(l.noise.empty());
        // Skips the '$' and keeps talker and type, such as GNRMC.
        ++kinds[std::string(l.sentence.substr(1, 5))];
        if (l.is("GP", "GSV") || l.is("GL", "GSV"))
            for (std::size_t f = 4; f + 3 < l.fields.size(); f += 4) {
                // Each group of four fields starts with the satellite number. GPS satellites use 1
                // to 32 and GLONASS satellites 65 to 96.
                const double prn = *number(l.fields[f]);
                EXPECT_TRUE(l.is("GP", "GSV") ? prn >= 1 && prn <= 32 : prn >= 65 && prn <= 96) << l.text;
            }
    }
    // One RMC marks one second, so this count is the measure for the other kinds. A kind that
    // never occurred reads as 0 and fails its check.
    const int seconds = kinds["GNRMC"];
    EXPECT_GE(seconds, 55);
    EXPECT_LE(seconds, 65);
    EXPECT_EQ(kinds["GNVTG"], seconds);
    EXPECT_EQ(kinds["GNGGA"], seconds);
    EXPECT_EQ(kinds["GNGSA"], 2 * seconds);  // one for each constellation
    EXPECT_GE(kinds["GPGSV"], seconds);
    EXPECT_GE(kinds["GLGSV"], seconds);
    EXPECT_EQ(kinds.count("GPRMC"), 0u);

    const auto fixes = rmc_fixes(lines);
    for (std::size_t i = 1; i < fixes.size(); ++i) EXPECT_EQ(fixes[i].utc_seconds - fixes[i - 1].utc_seconds, 1);
    expect_motion_matches_speed_and_course(fixes);
}

}  // namespace
}  // namespace trevanqo::tools::test
