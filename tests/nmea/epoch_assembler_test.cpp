// The epoch assembler: cycles closed by a new time and then by the
// cycle's last sentence, the fix's quantities from the sentences that
// carry them and none invented, and the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nmea/decoder_table.h"
#include "nmea/dilution.h"
#include "nmea/epoch_assembler.h"

namespace trevanqo::nmea {
namespace {

// Feeds decoded sentences to an EpochAssembler and checks which reports come out, when, and with
// what values. Sentences pass through decode_sentence() into epochs.add(), which calls back into a
// Recorder as reports become ready; finish() then closes a cycle still open. Most tests go through
// assemble(), which starts with a fresh assembler, because the assembler carries the date, the
// previous fix and the learned end of a cycle from one sentence to the next. The last test covers
// the dilution arithmetic by itself.
struct Recorded {
    std::vector<Fix> tpv;
    std::vector<Sky> sky;
    std::vector<ErrorStatistics> gst;
    std::string order;  // "G", "S", "T" as they became ready
};

// Each callback stores its report and adds a letter to `order`; separate vectors alone would lose
// the order between different kinds of report.
struct Recorder final : EpochAssembler::Reports {
    void gst(const ErrorStatistics& g) override { got.gst.push_back(g), got.order += 'G'; }
    void sky(const Sky& s) override { got.sky.push_back(s), got.order += 'S'; }
    void tpv(const Fix& f) override { got.tpv.push_back(f), got.order += 'T'; }
    Recorded got;
};

// A sentence that fails to decode is reported and left out, so the assembler never sees a
// half-filled update.
Recorded assemble(const std::vector<std::string>& sentences) {
    EpochAssembler epochs;
    Recorder out;
    for (const std::string& s : sentences) {
        SentenceUpdate u;
        const DecodeResult r = decode_sentence(s, u);
        EXPECT_TRUE(r.ok()) << s << ": " << r.field_name;
        if (r.ok()) epochs.add(u, out);
    }
    // Without this call a lone cycle would give no report: no later time has come to close it, and
    // its last sentence is not yet known.
    epochs.finish(out);
    return out.got;
}

// 2024-06-15 13:20:00 UTC.
constexpr double T0 = 1718457600.0;

// One second-generation cycle of eight sentences. Only RMC and GGA carry the time and RMC alone
// the date, so the others belong to the cycle by their place. GSA names satellites 3, 4, 11, 12
// and 66 as used; satellite 6 is in view without being used.
std::vector<std::string> gn_cycle(const std::string& time, const std::string& alt) {
    return {
        "$GNRMC," + time + ",A,3546.7760,N,07838.2920,W,001.0,090.0,150624,,,A",
        "$GNVTG,090.0,T,,M,001.0,N,001.9,K,A",
        "$GNGGA," + time + ",3546.7760,N,07838.2920,W,1,05,0.7," + alt + ",M,-33.1,M,,",
        "$GNGSA,A,3,03,04,11,12,,,,,,,,,1.1,0.7,0.9,1",
        "$GNGSA,A,3,66,,,,,,,,,,,,1.1,0.7,0.9,2",
        "$GPGSV,2,1,05,03,44,295,39,04,63,061,44,11,29,152,35,12,72,188,44",
        "$GPGSV,2,2,05,06,17,238,",
        "$GLGSV,1,1,01,66,38,285,34",
    };
}

TEST(EpochAssembler, ANewTimeClosesTheFirstCycleAndTheCyclesLastSentenceTheNext) {
    std::vector<std::string> s = gn_cycle("132000.00", "105.0");
    // The index of the second cycle's RMC, 8, the first sentence with a new time.
    const std::size_t first = s.size();
    for (const std::string& line : gn_cycle("132000.50", "105.5")) s.push_back(line);
    EpochAssembler epochs;
    Recorder out;
    std::vector<std::size_t> tpv_at;
    for (std::size_t i = 0; i < s.size(); ++i) {
        SentenceUpdate u;
        ASSERT_TRUE(decode_sentence(s[i], u).ok()) << s[i];
        // The count before and after each add() ties a fix to the sentence that released it, which
        // assemble() cannot show.
        const std::size_t before = out.got.tpv.size();
        epochs.add(u, out);
        if (out.got.tpv.size() > before) tpv_at.push_back(i);
    }
    epochs.finish(out);
    EXPECT_EQ(out.got.tpv.size(), 2u);  // the second reported already, at its GLGSV
    // The first fix comes at index 8, when the time changes. By then the assembler knows that
    // GLGSV ends a cycle, so the second comes at index 15 without waiting for a third.
    EXPECT_EQ(tpv_at, (std::vector<std::size_t>{first, s.size() - 1}));
    // The last fix can still be read after it has been reported and finish() has run.
    EXPECT_EQ(epochs.fix().time, T0 + 0.5);
    EXPECT_DOUBLE_EQ(*epochs.fix().climb, 1.0);  // 0.5 m in 0.5 s
}

TEST(EpochAssembler, AThreeDimensionalFixHasWhatTheSentencesSaid) {
    const Recorded r = assemble(gn_cycle("132000.25", "105.0"));
    ASSERT_EQ(r.tpv.size(), 1u);
    // The fix goes out before the sky of the same cycle.
    EXPECT_EQ(r.order, "TS");
    const Fix& f = r.tpv[0];
    EXPECT_EQ(f.mode, 3);
    EXPECT_EQ(f.status, FixStatus::Gps);
    EXPECT_EQ(f.time, T0 + 0.25);
    EXPECT_EQ(f.latitude, 35 + 46.7760 / 60);
    EXPECT_EQ(f.longitude, -(78 + 38.2920 / 60));
    EXPECT_EQ(f.altitude_msl, 105.0);
    EXPECT_EQ(f.geoid_separation, -33.1);
    // Height above the ellipsoid is the height above sea level plus the geoid separation: 105.0 +
    // (-33.1) = 71.9.
    EXPECT_EQ(f.altitude_hae, 105.0 - 33.1);
    // One knot is 1852 metres in 3600 seconds; the fix holds metres per second.
    EXPECT_DOUBLE_EQ(*f.speed, 1852.0 / 3600.0);
    EXPECT_EQ(f.track, 90.0);
    EXPECT_FALSE(f.climb);  // one fix only
    EXPECT_FALSE(f.magnetic_variation);
    // The error estimates are a dilution times a range error in metres: 0.7 * 19 = 13.3
    // horizontally, 0.9 * 23 = 20.7 vertically and 1.1 * 19 = 20.9 overall.
    EXPECT_DOUBLE_EQ(*f.eph, 0.7 * 19);
    EXPECT_DOUBLE_EQ(*f.epv, 0.9 * 23);
    EXPECT_DOUBLE_EQ(*f.sep, 1.1 * 19);
    EXPECT_EQ(f.ept, 0.005);
    // epx is dereferenced further down, so the test must stop here if it is missing.
    ASSERT_TRUE(f.epx && f.epy);

    const Sky& sky = r.sky[0];
    // Satellites keep the order in which they were sent: five from the two GPGSV sentences at 0 to
    // 4, then the GLONASS one at 5.
    ASSERT_EQ(sky.count, 6);
    // PRN 6 is in no GSA (and has no signal); the GLONASS one is used,
    // found by its GSA's system ID.
    EXPECT_EQ(sky.used_count(), 5);
    EXPECT_EQ(sky.satellites[5].view.id, (SatelliteId{66, 6, 2}));
    EXPECT_TRUE(sky.satellites[5].used);
    EXPECT_FALSE(sky.satellites[4].used);
    EXPECT_EQ(sky.dops.hdop, 0.7);
    EXPECT_EQ(sky.dops.pdop, 1.1);
    // No sentence carries these two; they have to be worked out from the satellites' directions.
    ASSERT_TRUE(sky.dops.xdop && sky.dops.gdop);
    EXPECT_DOUBLE_EQ(*f.epx, *sky.dops.xdop * 15);
}

// What a cycle left empty stays empty: no speed or track from an empty
// field, no altitude in two dimensions, no position without a fix.
TEST(EpochAssembler, NothingIsInvented) {
    // Members left out of `expected` are empty, and comparing the optionals requires the fix to be
    // empty there too.
    struct Row {
        std::string legend;
        std::vector<std::string> sentences;
        Fix expected;
    };
    // GGA by itself gives mode 3 but no time, as it has no date. With an empty geoid separation
    // there is no ellipsoid height. A corrected fix has a quarter of the plain error: 0.5 * 19 / 4
    // = 2.375. 180 degrees east is reported as -180. When GSA says mode 2, GGA's 61.7 m is
    // dropped, while its satellite count of 5 stands against the three that GSA lists.
    const Row rows[] = {
        {"RMC alone, empty speed and track",
         {"$GPRMC,120000,A,4916.45,N,12311.12,W,,,191124,,,A"},
         {.mode = 2, .status = FixStatus::Gps, .time = 1732017600.0, .latitude = 49 + 16.45 / 60,
          .longitude = -(123 + 11.12 / 60), .ept = 0.005}},
        {"no fix: time only",
         {"$GPRMC,120000,V,,,,,,,191124,,,N", "$GPGGA,120000,,,,,0,00,,,M,,M,,"},
         {.mode = 1, .time = 1732017600.0, .ept = 0.005}},
        {"GGA without a date yet: no time",
         {"$GPGGA,120000,4916.45,N,12311.12,W,1,05,1.0,61.7,M,,M,,"},
         {.mode = 3, .status = FixStatus::Gps, .latitude = 49 + 16.45 / 60, .longitude = -(123 + 11.12 / 60),
          .altitude_msl = 61.7, .eph = 19.0, .dops = {.hdop = 1.0}, .satellites_used = 5}},
        {"RTK fixed, and the antimeridian crossed by a receiver's rounding",
         {"$GPRMC,120000,A,0000.0000,S,18000.0000,E,0.0,,191124,,,R",
          "$GPGGA,120000,0000.0000,S,18000.0000,E,4,12,0.5,1.0,M,2.0,M,1.0,0031"},
         {.mode = 3, .status = FixStatus::RtkFixed, .time = 1732017600.0, .latitude = 0.0, .longitude = -180.0,
          .altitude_hae = 3.0, .altitude_msl = 1.0, .geoid_separation = 2.0, .speed = 0.0, .ept = 0.005,
          .eph = 0.5 * 19 / 4, .dops = {.hdop = 0.5}, .satellites_used = 12}},
        {"GSA's mode wins over the GGA quality",
         {"$GPRMC,120000,A,4916.45,N,12311.12,W,1.0,10.0,191124,,,D",
          "$GPGGA,120000,4916.45,N,12311.12,W,2,05,1.0,61.7,M,,M,,", "$GPGSA,A,2,01,02,03,,,,,,,,,,2.0,1.0,,"},
         {.mode = 2, .status = FixStatus::Dgps, .time = 1732017600.0, .latitude = 49 + 16.45 / 60,
          .longitude = -(123 + 11.12 / 60), .speed = 1852.0 / 3600.0, .track = 10.0, .ept = 0.005,
          .eph = 19.0 / 4, .dops = {.hdop = 1.0, .pdop = 2.0}, .satellites_used = 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const Recorded r = assemble(row.sentences);
        // Sentences with the same time make one cycle, so two or three of them still give one fix.
        ASSERT_EQ(r.tpv.size(), 1u);
        const Fix& f = r.tpv[0];
        const Fix& e = row.expected;
        EXPECT_EQ(f.mode, e.mode);
        EXPECT_EQ(f.status, e.status);
        EXPECT_EQ(f.time, e.time);
        EXPECT_EQ(f.latitude, e.latitude);
        EXPECT_EQ(f.longitude, e.longitude);
        if (f.latitude) {
            // 0000.0000 S must come out as plain zero, and -0.0 would pass an equality test. The
            // check holds because no row has a latitude south of the equator; one that did would
            // need it changed.
            EXPECT_FALSE(std::signbit(*f.latitude));
        }
        EXPECT_EQ(f.altitude_hae, e.altitude_hae);
        EXPECT_EQ(f.altitude_msl, e.altitude_msl);
        EXPECT_EQ(f.geoid_separation, e.geoid_separation);
        EXPECT_EQ(f.speed, e.speed);
        EXPECT_EQ(f.track, e.track);
        EXPECT_EQ(f.ept, e.ept);
        EXPECT_EQ(f.eph, e.eph);
        EXPECT_EQ(f.dops.hdop, e.dops.hdop);
        EXPECT_EQ(f.dops.pdop, e.dops.pdop);
        EXPECT_EQ(f.satellites_used, e.satellites_used);
        // Used satellites from GSA do not make a sky by themselves; none of the rows has a GSV.
        EXPECT_TRUE(r.sky.empty());
    }
}

// A receiver sending RMC alone: every RMC ends its cycle, which shows at
// the second one, when the first cycle closes too.
TEST(EpochAssembler, SentenceByItselfIsACycle) {
    const Recorded r = assemble({
        "$GPRMC,120000.00,A,4916.45,N,12311.12,W,,,191124,,,A",
        "$GPRMC,120000.10,A,4916.45,N,12311.12,W,,,191124,,,A",
        "$GPRMC,120000.20,A,4916.45,N,12311.12,W,,,191124,,,A",
    });
    // The second sentence releases two fixes, the first cycle's and its own, and the third
    // releases its own at once.
    ASSERT_EQ(r.tpv.size(), 3u);
    EXPECT_EQ(r.tpv[0].time, 1732017600.0);
    EXPECT_EQ(r.tpv[1].time, 1732017600.1);
    EXPECT_EQ(r.tpv[2].time, 1732017600.2);
}

TEST(EpochAssembler, GstIsReportedAsItComesAndDatesTurnOverAtMidnight) {
    const Recorded r = assemble({
        "$GPRMC,235959.50,A,4916.45,N,12311.12,W,,,191124,,,A",
        "$GPGST,235959.50,0.006,0.023,0.020,273.6,0.023,0.020,0.031",
        "$GPGGA,000000.50,4916.45,N,12311.12,W,1,05,1.0,61.7,M,,M,,",
    });
    // GST goes out while its cycle is still open, hence the G in front. The GGA's new time then
    // closes the first cycle, and finish() the second.
    EXPECT_EQ(r.order, "GTT");
    ASSERT_EQ(r.gst.size(), 1u);
    // GST has a time of day but no date; the day comes from the RMC before it.
    EXPECT_EQ(r.gst[0].time, 1732060799.5);
    EXPECT_EQ(r.gst[0].orient, 273.6);
    ASSERT_EQ(r.tpv.size(), 2u);
    // The time of day falls from 235959.50 to 000000.50, which moves the date on by one day, so
    // the two fixes are one second apart.
    EXPECT_EQ(r.tpv[1].time, 1732060800.5);  // 2024-11-20, from GGA's time alone
}

TEST(Dilution, FourSatellitesAtTheCornersOfTheSky) {
    // One overhead and three at the horizon 120 degrees apart.
    const LineOfSight sky[] = {{90, 0}, {0, 0}, {0, 120}, {0, 240}};
    const auto d = geometry_dilution(sky);
    ASSERT_TRUE(d);
    // The overhead satellite adds nothing horizontally. The squared east parts of the other three
    // sum to 0 + 3/4 + 3/4 = 3/2, whose inverse is 2/3; the north parts, 1 + 1/4 + 1/4, give the
    // same, and the two together make 4/3.
    EXPECT_NEAR(d->xdop, std::sqrt(2.0 / 3.0), 1e-9);
    EXPECT_NEAR(d->ydop, std::sqrt(2.0 / 3.0), 1e-9);
    EXPECT_NEAR(d->hdop, std::sqrt(4.0 / 3.0), 1e-9);
    // GDOP adds the clock's share to PDOP's three axes, so it must be the larger.
    EXPECT_GT(d->gdop, d->pdop);
    const LineOfSight flat[] = {{0, 0}, {0, 90}, {0, 180}, {0, 270}};
    EXPECT_FALSE(geometry_dilution(flat));  // height and clock cannot be told apart
    // Three satellites cannot settle four unknowns, three of position and one of the clock.
    EXPECT_FALSE(geometry_dilution(std::span(sky, 3)));
}

}  // namespace
}  // namespace trevanqo::nmea
