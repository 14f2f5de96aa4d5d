// The RMC decoder as a pure function: whole decoded records, row by row.
#include "receiver/rmc_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>

#include "receiver/calendar.h"
#include "receiver/decode_reasons.h"
#include "receiver/nmea_checksum.h"
#include "receiver/frm_gps.h"

namespace trevanqo::receiver {

// Stands outside the unnamed namespace, next to the type it prints, so that argument-dependent
// lookup finds it from inside the test library. The precision set for gmt stays on the stream and
// applies to the Singles after it as well. The failure details are not printed.
std::ostream& operator<<(std::ostream& os, const RmcDecode& d) {
    return os << "{kind " << int(d.kind) << ", other_talker " << d.other_talker << ", reached "
              << int(d.reached) << ", complete " << d.complete << ", locked " << d.locked << ", gmt "
              << std::setprecision(17) << d.gmt << ", lat " << d.latitude << (d.south ? " S" : "")
              << ", lon " << d.longitude << (d.west ? " W" : "") << ", speed " << d.speed << ", dir "
              << d.direction << "}";
}

namespace {

using automation::Date;

// A date is a count of days with the time as a fraction: 12:35:19 is 45319 seconds, or 45319 /
// 86400 = 0.5245 of a day.
constexpr Date date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return static_cast<Date>(date_days(y, m, d)) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// Equal records; Singles within 4 ulps except where a row wants them exact.
::testing::AssertionResult same(const RmcDecode& got, const RmcDecode& want) {
    // The tolerance scales with the wanted value, so a wanted 0 is met only by zero itself.
    // Negative zero compares equal to it, which the row with a course of -0.0 relies on.
    const auto close = [](float a, float b) { return a == b || std::fabs(a - b) <= 4 * std::numeric_limits<float>::epsilon() * std::fabs(b); };
    // The date may differ by 1e-9 of a day, about 0.09 ms. The failure details and null_field_only
    // are left out of the comparison; a difference in them alone goes unnoticed here and is the
    // business of the tests below.
    const bool ok = got.kind == want.kind && got.other_talker == want.other_talker && got.reached == want.reached &&
                    got.complete == want.complete && got.locked == want.locked &&
                    std::fabs(got.gmt - want.gmt) < 1e-9 && close(got.latitude, want.latitude) &&
                    got.south == want.south && close(got.longitude, want.longitude) && got.west == want.west &&
                    close(got.speed, want.speed) && close(got.direction, want.direction);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got  " << got << "\nwant " << want;
}

constexpr auto Rmc = SentenceKind::Rmc;
constexpr auto Other = SentenceKind::Other;

// A row names only the members it expects to be set; the others keep the defaults of RmcDecode, so
// values left behind by a stopped decode also count as errors.
struct DecodeRow {
    int line;
    std::string_view sentence;
    RmcDecode want;
    RmcTalkers talkers = RmcTalkers::GpsOnly;
};

// The stages run Locked, Gmt, Latitude, Longitude, Speed, Direction, and reached names the last
// one passed. The status is taken before the date is looked at, so a sentence with too few fields
// can still report locked.
TEST(RmcDecoder, DecodesOrStopsAtTheFirstFailingField) {
    const Date t_1994 = date(1994, 3, 23, 12, 35, 19);
    // 4807.038 means 48 degrees and 7.038 minutes, 48 + 7.038 / 60 = 48.1173, and 01131.000 gives
    // 11 + 31 / 60 = 11.516667. The hemisphere is kept in south and west and does not change the
    // sign of the value. With any status but A the decode is complete after the date, and the
    // position fields are not read, even if they are filled.
    const DecodeRow rows[] = {
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
         {.kind = Rmc, .reached = RmcStage::Direction, .complete = true, .locked = true, .gmt = t_1994,
          .latitude = 48.1173f, .longitude = 11.516666f, .speed = 22.4f, .direction = 84.4f}},
        {__LINE__, "$GPRMC,123519,V,,,,,,,230394,,*",
         {.kind = Rmc, .reached = RmcStage::Gmt, .complete = true, .gmt = t_1994}},
        {__LINE__, "$GPRMC,123519,X,4807.038,N,01131.000,E,022.4,084.4,230394",
         {.kind = Rmc, .reached = RmcStage::Gmt, .complete = true, .gmt = t_1994}},
        // fewer than 3 fields, fewer than 10, and bad dates leave only what came before
        {__LINE__, "$GPRMC,123519", {.kind = Rmc}},
        {__LINE__, "$GPRMC", {.kind = Rmc}},
        {__LINE__, "$GPRMC,123519,A", {.kind = Rmc, .reached = RmcStage::Locked, .locked = true}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4", {.kind = Rmc, .reached = RmcStage::Locked, .locked = true}},
        {__LINE__, "$GPRMC,,V,,,,,,,,,", {.kind = Rmc, .reached = RmcStage::Locked}},
        {__LINE__, "$GPRMC,123519,A,,N,01131.000,E,022.4,084.4,230394", {.kind = Rmc, .reached = RmcStage::Gmt, .locked = true, .gmt = t_1994}},
        {__LINE__, "$GPRMC,123519,A,4807.038,S,1e2,E,022.4,084.4,230394",
         {.kind = Rmc, .reached = RmcStage::Latitude, .locked = true, .gmt = t_1994, .latitude = 48.1173f, .south = true}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,W, 22.4,084.4,230394",
         {.kind = Rmc, .reached = RmcStage::Longitude, .locked = true, .gmt = t_1994, .latitude = 48.1173f, .longitude = 11.516666f, .west = true}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394",
         {.kind = Rmc, .reached = RmcStage::Speed, .locked = true, .gmt = t_1994, .latitude = 48.1173f, .longitude = 11.516666f, .speed = 22.4f}},
        // only S and W, exactly, negate
        {__LINE__, "$GPRMC,123519,A,4807.038,s,01131.000,w,0,0,230394",
         {.kind = Rmc, .reached = RmcStage::Direction, .complete = true, .locked = true, .gmt = t_1994, .latitude = 48.1173f, .longitude = 11.516666f}},
        // a negative field stays negative with N
        {__LINE__, "$GPRMC,123519,A,-4807.038,N,01131.000,E,+1.5,-0.0,230394",
         {.kind = Rmc, .reached = RmcStage::Direction, .complete = true, .locked = true, .gmt = t_1994, .latitude = -48.1173f, .longitude = 11.516666f, .speed = 1.5f}},
        // fractional seconds are ignored; the checksum glued to the date gives the year
        {__LINE__, "$GPRMC,235959.99,V,,,,,,,311299", {.kind = Rmc, .reached = RmcStage::Gmt, .complete = true, .gmt = date(1999, 12, 31, 23, 59, 59)}},
        {__LINE__, "$GPRMC,000000,V,,,,,,,010129*29", {.kind = Rmc, .reached = RmcStage::Gmt, .complete = true, .gmt = date(2029, 1, 1)}},
        {__LINE__, "$GPRMC,000000,V,,,,,,,010101*7B", {.kind = Rmc, .reached = RmcStage::Locked}},
        // talkers
        {__LINE__, "$GNRMC,123519,V,,,,,,,230394", {.kind = Other, .other_talker = true}},
        {__LINE__, "$GNRMC,123519,V,,,,,,,230394", {.kind = Rmc, .other_talker = true, .reached = RmcStage::Gmt, .complete = true, .gmt = t_1994}, RmcTalkers::Any},
        {__LINE__, "$BDRMC,123519,V,,,,,,,230394", {.kind = Rmc, .other_talker = true, .reached = RmcStage::Gmt, .complete = true, .gmt = t_1994}, RmcTalkers::Any},
        {__LINE__, "$GPRMC,123519,V,,,,,,,230394", {.kind = Rmc, .reached = RmcStage::Gmt, .complete = true, .gmt = t_1994}, RmcTalkers::Any},
        {__LINE__, "$gprmc,123519,V,,,,,,,230394", {.kind = Other}, RmcTalkers::Any},
        {__LINE__, "$GnRMC,123519,V,,,,,,,230394", {.kind = Other}, RmcTalkers::Any},
        {__LINE__, "$G1RMC,123519,V,,,,,,,230394", {.kind = Other}, RmcTalkers::Any},
        {__LINE__, "$GPRMCX,123519,V,,,,,,,230394", {.kind = Other}, RmcTalkers::Any},
        {__LINE__, "$PGRMC,A,218.8,100,6378137.000,298.257223563,0.0,0.0,0.0,A", {.kind = Other}, RmcTalkers::Any},  // Garmin's own
        {__LINE__, "$PXRMC,123519,V,,,,,,,230394", {.kind = Other}, RmcTalkers::Any},
        {__LINE__, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", {.kind = Other}},
        {__LINE__, "GPRMC,123519,V,,,,,,,230394", {.kind = Other}},
    };
    // EXPECT rather than ASSERT, so one run reports every row that differs.
    for (const DecodeRow& row : rows)
        EXPECT_TRUE(same(decode_rmc(row.sentence, row.talkers), row.want)) << "row at line " << row.line;
}

// A failed decode names the field where it stopped and what was wrong; the
// group is the same without the value.
TEST(RmcDecoder, FailuresNameTheFieldAndTheFault) {
    // The texts are owned strings because some rows are put together at run time; a view of such a
    // temporary would dangle once the table is built.
    struct Row {
        int line;
        std::string sentence;
        std::string reason, group;
    };
    // A field is missing when the sentence has too few commas and empty when nothing stands
    // between them. The date is checked before the position, so a sentence cut after field 4
    // reports field 9. A longitude of 9999999 gives 99999 degrees, beyond the integer range, and 1
    // followed by 39 zeros is above the largest Single, about 3.4e38.
    const Row rows[] = {
        {__LINE__, "$GPRMC,123519", "field 2 (status) is missing", "field 2 (status) is missing"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N", "field 9 (date) is missing", "field 9 (date) is missing"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310299",
         "field 9 (date) 310299 is not a valid date", "field 9 (date) is not a valid date"},
        {__LINE__, "$GPRMC,123519,V,,,,,,,0101*7", "field 9 (date) 0101*7 is not a valid date",
         "field 9 (date) is not a valid date"},
        {__LINE__, "$GPRMC,246000,V,,,,,,,230394", "field 1 (time) 246000 is not a valid time",
         "field 1 (time) is not a valid time"},
        {__LINE__, "$GPRMC,,V,,,,,,,230394", "field 1 (time) is empty", "field 1 (time) is empty"},
        {__LINE__, "$GPRMC,,A,,,,,,,,", "fields 1 (time) and 9 (date) are empty", "fields 1 (time) and 9 (date) are empty"},
        {__LINE__, "$GPRMC,123519,A,48O7.038,N,01131.000,E,022.4,084.4,230394", "field 3 (latitude) is not a number",
         "field 3 (latitude) is not a number"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,,E,022.4,084.4,230394", "field 5 (longitude) is empty",
         "field 5 (longitude) is empty"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,9999999,E,022.4,084.4,230394", "field 5 (longitude) 9999999 is out of range",
         "field 5 (longitude) is out of range"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,1e3,084.4,230394", "field 7 (speed) is not a number",
         "field 7 (speed) is not a number"},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,1" + std::string(39, '0') + ",230394",
         "field 8 (course) 1" + std::string(39, '0') + " is out of range", "field 8 (course) is out of range"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.sentence);
        const RmcDecode d = decode_rmc(row.sentence, RmcTalkers::GpsOnly);
        // The failure details describe a stopped decode, so the row ends here if the sentence
        // decoded after all.
        ASSERT_FALSE(d.complete);
        // Both strings start with text in them to show that describe_failure replaces the contents
        // and does not append.
        std::string reason = "old text", group = "old text";
        describe_failure(d.failure, reason, group);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(group, row.group);
        // No row has an empty speed or course as its fault, or V with both time and date empty,
        // which are the cases that set the flag.
        EXPECT_FALSE(d.null_field_only);
    }
}

TEST(RmcDecoder, ChecksumAndTalkerReasons) {
    std::string reason, group;
    // The computed value 0x0A must keep its leading zero: both numbers are shown with two
    // upper-case hex digits, as a sentence writes them.
    describe_checksum(0x7B, 0x0A, reason, group);
    EXPECT_EQ(reason, "checksum 7B, computed 0A");
    EXPECT_EQ(group, "checksum does not match");
    // The given checksum is written with a lower-case "b" and is still read as 0x7B, so the case
    // of the digits does not decide the result. Both values are returned, ready for
    // describe_checksum.
    const ChecksumCheck check = inspect_checksum("$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7b");
    EXPECT_EQ(check.result, Checksum::Invalid);
    EXPECT_EQ(check.given, 0x7B);
    EXPECT_EQ(check.computed, 0x71);
    // The talker is the two letters after "$"; reason and group are equal because the talker is
    // itself what such sentences are grouped by.
    describe_other_talker("$GNRMC,1", reason, group);
    EXPECT_EQ(reason, "talker GN");
    EXPECT_EQ(group, "talker GN");
}

// The simulator sentence gives exactly these Singles and this Date.
TEST(RmcDecoder, SimulatorSentenceGivesItsExactValues) {
    const RmcDecode d = decode_rmc(frmGPS::SIMULATOR_SENTENCE, RmcTalkers::GpsOnly);
    ASSERT_TRUE(d.complete);
    EXPECT_TRUE(d.locked);
    // Widening a Single to a Double loses nothing, so this compares the exact stored value without
    // a tolerance.
    EXPECT_EQ(static_cast<double>(d.latitude), 35.733863830566406);
    EXPECT_FALSE(d.south);
    // The decoder leaves the longitude positive and sets west; the negation here stands for the
    // sign that its user has to apply.
    EXPECT_EQ(-static_cast<double>(d.longitude), -78.7477798461914);
    EXPECT_TRUE(d.west);
    EXPECT_EQ(static_cast<double>(d.speed), 12.300000190734863);
    EXPECT_EQ(d.direction, 180.0f);
    EXPECT_NEAR(d.gmt, 36892.524259259259, 1e-10);
    // 12:34:56 is 45296 seconds. Unlike the check above, this one demands the very same Double, so
    // the fraction has to be worked out in one division, or in a way that rounds alike.
    EXPECT_EQ(d.gmt, 36892.0 + 45296.0 / 86400.0);
}

TEST(RmcDecoder, NumberFieldsAreStrict) {
    struct Row {
        int line;
        std::string field;
        std::optional<float> want;
    };
    // A number is an optional single sign, digits, and optionally a point with digits on both
    // sides; blanks, exponents and words are refused. The two long values lie on either side of
    // 3.40282357e38, the midpoint above which rounding to a Single gives infinity. Too large a
    // value fails, while one too small to hold becomes 0.
    const Row rows[] = {
        {__LINE__, "012.3", 12.3f},
        {__LINE__, "-5", -5.0f},
        {__LINE__, "+5.25", 5.25f},
        {__LINE__, "0", 0.0f},
        {__LINE__, "340282350000000000000000000000000000000", 3.4028235e38f},  // FLT_MAX, still a Single
        {__LINE__, "340282370000000000000000000000000000000", std::nullopt},   // rounds to infinity: overflow
        {__LINE__, "1" + std::string(400, '0'), std::nullopt},                 // beyond even a Double
        {__LINE__, "0." + std::string(400, '0') + "1", 0.0f},                  // merely tiny
        {__LINE__, "", std::nullopt},
        {__LINE__, " 1", std::nullopt},
        {__LINE__, "1 ", std::nullopt},
        {__LINE__, "1e3", std::nullopt},
        {__LINE__, "1,5", std::nullopt},
        {__LINE__, "1.", std::nullopt},
        {__LINE__, ".5", std::nullopt},
        {__LINE__, "-", std::nullopt},
        {__LINE__, "+-1", std::nullopt},
        {__LINE__, "1.2.3", std::nullopt},
        {__LINE__, "inf", std::nullopt},
        {__LINE__, "nan", std::nullopt},
        {__LINE__, "0x10", std::nullopt},
        {__LINE__, "1_000", std::nullopt},
    };
    // Compares the optionals exactly: a refused field never equals a value, not even 0, so "" and
    // "0" stay distinct.
    for (const Row& row : rows) EXPECT_EQ(read_nmea_number(row.field), row.want) << "row at line " << row.line;
}

// Each step is rounded to a Single, which shows in the last digits. 35 + 44.032 / 60 is
// 35.7338667, whose nearest Single is about 35.7338676, yet the expected result is the one below
// it. Doing the sum in Double and rounding once would break the first check.
TEST(RmcDecoder, AnglesRoundAtEachStepAndStayWithinTheIntegerRange) {
    EXPECT_EQ(read_nmea_angle("3544.032"), 35.733863830566406f);
    EXPECT_EQ(read_nmea_angle("07844.867"), 78.7477798461914f);
    EXPECT_EQ(read_nmea_angle("0000.000"), 0.0f);
    EXPECT_EQ(read_nmea_angle("9000.0000"), 90.0f);
    EXPECT_EQ(read_nmea_angle("18000.0"), 180.0f);
    // The degrees are the value divided by 100 without its fraction, and must lie from -32768 to
    // 32767. Here 32767.99 becomes 32767 and just fits.
    EXPECT_TRUE(read_nmea_angle("3276799"));       // d = 32767
    EXPECT_FALSE(read_nmea_angle("3276800"));      // d = 32768
    // The fraction is cut off toward zero: -32768.99 becomes -32768 and fits. Rounding down would
    // give -32769 and refuse it.
    EXPECT_TRUE(read_nmea_angle("-3276899"));      // d = -32768
    EXPECT_FALSE(read_nmea_angle("-3276900"));     // d = -32769
    // Angles follow the same strict grammar as plain numbers, so an exponent is refused although
    // 100000 itself would be in range.
    EXPECT_FALSE(read_nmea_angle("1e5"));
}

TEST(RmcDecoder, DateAndTimeFieldsAreStrict) {
    struct Row {
        int line;
        std::string_view date, time;
        std::optional<Date> want;
    };
    // Two-digit years from 00 to 29 belong to 2000 and those from 30 to 99 to 1900, as the rows
    // for 2029 and 1930 show. Day and month come from the first four characters and the year from
    // the last two, so 01010199 is in 1999. The time uses its first six characters, which must all
    // be digits, and second 60 is refused.
    const Row rows[] = {
        {__LINE__, "010101", "123456", date(2001, 1, 1, 12, 34, 56)},
        {__LINE__, "311299", "000000", date(1999, 12, 31)},
        {__LINE__, "010130", "000000", date(1930, 1, 1)},
        {__LINE__, "010129", "000000", date(2029, 1, 1)},
        {__LINE__, "290200", "000000", date(2000, 2, 29)},      // 2000 is a leap year
        {__LINE__, "290296", "000000", date(1996, 2, 29)},
        {__LINE__, "290201", "000000", std::nullopt},
        {__LINE__, "310401", "000000", std::nullopt},
        {__LINE__, "001301", "000000", std::nullopt},
        {__LINE__, "000101", "000000", std::nullopt},
        {__LINE__, "011301", "000000", std::nullopt},
        {__LINE__, "010101", "240000", std::nullopt},
        {__LINE__, "010101", "236000", std::nullopt},
        {__LINE__, "010101", "235960", std::nullopt},
        {__LINE__, "010101", "235959xyz", date(2001, 1, 1, 23, 59, 59)},  // after the sixth: ignored
        {__LINE__, "010101", "12345", std::nullopt},
        {__LINE__, "01011", "123456", std::nullopt},
        {__LINE__, "", "", std::nullopt},
        {__LINE__, "0a0101", "123456", std::nullopt},
        {__LINE__, "010101", "1 3456", std::nullopt},
        {__LINE__, "010101", "+12345", std::nullopt},
        {__LINE__, "01010199", "123456", date(1999, 1, 1, 12, 34, 56)},  // the year: the last two
    };
    for (const Row& row : rows) {
        const auto got = read_nmea_date_time(row.date, row.time);
        // Both sides must agree on having a value before the comparison below reads them. As an
        // ASSERT it ends the test at the first row that disagrees, and the message names that row.
        ASSERT_EQ(got.has_value(), row.want.has_value()) << "row at line " << row.line;
        if (got) {
            // The tolerance is about 0.09 ms, far below the one-second steps of the field, so a
            // time wrong by a second cannot pass.
            EXPECT_NEAR(*got, *row.want, 1e-9) << "row at line " << row.line;
        }
    }
}

}  // namespace
}  // namespace trevanqo::receiver
