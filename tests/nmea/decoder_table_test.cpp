// The table of sentence decoders: the standard's own example of each
// sentence decoded whole, every field empty, every field malformed, the
// talkers, and the precision of the angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "nmea/decoder_table.h"
#include "nmea/field_text.h"
#include "nmea/satellite_ids.h"

namespace trevanqo::nmea {
namespace {

// Runs decode_sentence() over whole NMEA sentences and compares the resulting update or fault with
// an expected one, then tests the readers beneath it for satellite numbers, angles and decimals.
// The sentences in examples() serve twice: once as they stand, and once with each filled field
// spoiled in turn. with_checksum() frames the bodies that tests build themselves, and decoded() is
// for sentences that must succeed. Updates are compared whole and doubles exactly, so a value that
// turns up unasked fails a test just as a wrong one does.
std::string with_checksum(const std::string& body) {
    unsigned sum = 0;
    // The checksum is the XOR of the characters between $ and *. The cast keeps the sum within 0
    // to 255 where char is signed; a negative char would set the high bits and send the index into
    // HEX out of range.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    static const char* HEX = "0123456789ABCDEF";
    // High digit first, in capitals: for the body "GP", 0x47 ^ 0x50 is 0x17, which gives "$GP*17".
    return "$" + body + "*" + HEX[sum >> 4] + HEX[sum & 15];
}

// A failed decode is reported with its field, but the update is still returned, so the caller's
// own comparison runs as well.
SentenceUpdate decoded(const std::string& sentence) {
    SentenceUpdate u;
    const DecodeResult r = decode_sentence(sentence, u);
    EXPECT_TRUE(r.ok()) << sentence << ": field " << r.field << " (" << r.field_name << ")";
    return u;
}

constexpr std::array<char, 2> GP{'G', 'P'};

// Members that a row leaves out of `expected` keep their defaults, and the comparison requires the
// decoder to have left them so.
struct Example {
    std::string sentence;
    SentenceUpdate expected;
};

const std::vector<Example>& examples() {
    // Angles are written as the sum a decoder has to form, 4916.45 N as 49 + 16.45 / 60, because
    // they are compared bit for bit; west and south are negative. Times are seconds of the day:
    // 001031.00 is 10 * 60 + 31 = 631. A two-digit year 94 is 1994 and 17 is 2017. An empty signal
    // strength is nullopt, while "00" is a real 0. GSA sends its dilutions in the order PDOP,
    // HDOP, VDOP.
    static const std::vector<Example> rows = {
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68",
         {.sentence = SentenceName::RMC, .talker = GP, .time_of_day = 22 * 3600 + 54 * 60 + 46,
          .date = CalendarDate{1994, 11, 19}, .latitude = 49 + 16.45 / 60, .longitude = -(123 + 11.12 / 60),
          .speed_knots = 0.5, .track = 54.7, .magnetic_variation = 20.3, .valid = true}},
        {"$GNRMC,001031.00,A,4404.13993,N,12118.86023,W,0.146,,100117,,,A,V*01",
         {.sentence = SentenceName::RMC, .talker = {'G', 'N'}, .time_of_day = 631, .date = CalendarDate{2017, 1, 10},
          .latitude = 44 + 4.13993 / 60, .longitude = -(121 + 18.86023 / 60), .speed_knots = 0.146,
          .valid = true, .mode_indicator = 'A', .nav_status = 'V'}},
        {"$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76",
         {.sentence = SentenceName::GGA, .talker = GP, .time_of_day = 9 * 3600 + 27 * 60 + 50,
          .latitude = 53 + 21.6802 / 60, .longitude = -(6 + 30.3372 / 60), .altitude_msl = 61.7,
          .geoid_separation = 55.2, .quality = 1, .satellites_used = 8, .hdop = 1.03}},
        {"$GNGSA,A,3,80,71,73,79,69,,,,,,,,1.83,1.09,1.47,2*09",
         {.sentence = SentenceName::GSA, .talker = {'G', 'N'}, .hdop = 1.09, .vdop = 1.47, .pdop = 1.83,
          .fix_mode = 3, .system_id = 2,
          .used = {SatelliteId{80, 6, 16}, {71, 6, 7}, {73, 6, 9}, {79, 6, 15}, {69, 6, 5}}, .used_count = 5}},
        {"$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74",
         {.sentence = SentenceName::GSV, .talker = GP, .gsv_messages = 3, .gsv_message = 1, .satellites_in_view = 11,
          .in_view = {SatelliteInView{{3, 0, 3}, 3, 111, 0}, {{4, 0, 4}, 15, 270, 0}, {{6, 0, 6}, 1, 10, 0},
                      {{13, 0, 13}, 6, 292, 0}},
          .in_view_count = 4}},
        {"$GAGSV,1,1,02,07,45,120,38,19,30,300,,7*77",
         {.sentence = SentenceName::GSV, .talker = {'G', 'A'}, .signal_id = 7, .gsv_messages = 1, .gsv_message = 1,
          .satellites_in_view = 2,
          .in_view = {SatelliteInView{{307, 2, 7}, 45, 120, 38}, {{319, 2, 19}, 30, 300, std::nullopt}},
          .in_view_count = 2}},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25",
         {.sentence = SentenceName::VTG, .talker = GP, .speed_knots = 5.5, .track = 54.7, .mode_indicator = 'A'}},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A,A*5C",
         {.sentence = SentenceName::GLL, .talker = GP, .time_of_day = 22 * 3600 + 54 * 60 + 44,
          .latitude = 49 + 16.45 / 60, .longitude = -(123 + 11.12 / 60), .valid = true, .mode_indicator = 'A'}},
        {"$GPZDA,201530.00,04,07,2002,00,00*60",
         {.sentence = SentenceName::ZDA, .talker = GP, .time_of_day = 20 * 3600 + 15 * 60 + 30,
          .date = CalendarDate{2002, 7, 4}, .zone_hours = 0, .zone_minutes = 0}},
        {"$GPGST,172814.0,0.006,0.023,0.020,273.6,0.023,0.020,0.031*6A",
         {.sentence = SentenceName::GST, .talker = GP, .time_of_day = 17 * 3600 + 28 * 60 + 14, .range_rms = 0.006,
          .major_axis = 0.023, .minor_axis = 0.020, .orientation = 273.6, .latitude_error = 0.023,
          .longitude_error = 0.020, .altitude_error = 0.031}},
    };
    return rows;
}

TEST(DecoderTable, TheStandardsExamplesDecodeWhole) {
    for (const Example& row : examples()) {
        SCOPED_TRACE(row.sentence);
        EXPECT_EQ(decoded(row.sentence), row.expected);
    }
}

TEST(DecoderTable, EveryFieldEmptyGivesAnUpdateWithNothingInIt) {
    for (const DecoderRow& row : decoder_table()) {
        std::string body = "GP" + std::string(row.name);
        // Each comma opens one more empty field, so the body has exactly the fewest fields its row
        // accepts; one comma less would be a count fault.
        for (int i = 0; i < row.fewest_fields; ++i) body += ',';
        SCOPED_TRACE(body);
        const SentenceUpdate u = decoded(with_checksum(body));
        // The sentence and its talker come from the address and not from a field, so they are the
        // two members still set.
        EXPECT_EQ(u, (SentenceUpdate{.sentence = row.sentence, .talker = GP}));
    }
}

// Each field of each example, in turn, holds text of no field's form:
// the decode fails and names that field.
TEST(DecoderTable, EveryFieldMalformedIsNamed) {
    for (const Example& row : examples()) {
        const SentenceFields fields(row.sentence);
        // Fields count from 1, the address not included, which is also how DecodeResult numbers
        // them.
        for (std::size_t i = 1; i <= fields.count(); ++i) {
            // An empty field is passed over because its example may not show that the decoder
            // reads it at all.
            if (fields[i].empty()) continue;
            std::string body(fields.address());
            for (std::size_t k = 1; k <= fields.count(); ++k) {
                // All other fields are copied from an example that decodes, so the fault can lie
                // in field i alone. Units such as M and K are spoiled too, though the update has
                // no member for them: the decoder has to check them.
                body += ',';
                body += k == i ? std::string_view("x#") : fields[k];
            }
            SCOPED_TRACE(body);
            SentenceUpdate u;
            const DecodeResult r = decode_sentence(with_checksum(body), u);
            EXPECT_EQ(r.fault, DecodeFault::Malformed);
            EXPECT_EQ(r.field, static_cast<int>(i));
            EXPECT_FALSE(r.field_name.empty());
        }
    }
}

TEST(DecoderTable, ShortUnknownAndOutOfRange) {
    // The expected result holds the fault, the field's number and its name; a fault that concerns
    // the sentence name has field 0.
    struct Row {
        std::string sentence;
        DecodeResult expected;
    };
    // The short RMC has four fields, so 5 is the first one missing. GPRMCX shows that a name must
    // match in full. Values of the right form but out of range are malformed too: minute 60, day
    // 32, fix quality 9, elevation 91. A hemisphere without its angle is reported at the
    // hemisphere's field, 4, under the angle's name. An exponent, as in 1e3, is no NMEA number.
    const Row rows[] = {
        {"$GPRMC,225446,A,4916.45,N*00", {DecodeFault::TooFewFields, 5, "field count"}},
        {"$GPXYZ,1,2,3", {DecodeFault::UnknownSentence, 0, "sentence name"}},
        {"$GPRMCX,1,2,3", {DecodeFault::UnknownSentence, 0, "sentence name"}},
        {"garbage", {DecodeFault::UnknownSentence, 0, "sentence name"}},
        {"$GPGGA,092750,5321.6802,N,00630.3372,W,9,8,1.03,61.7,M,55.2,M,,", {DecodeFault::Malformed, 6, "fix quality"}},
        {"$GPGSA,A,4,,,,,,,,,,,,,,,", {DecodeFault::Malformed, 2, "fix mode"}},
        {"$GPRMC,246000,A,4916.45,N,12311.12,W,0,0,191194,,", {DecodeFault::Malformed, 1, "time"}},
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,0,0,321194,,", {DecodeFault::Malformed, 9, "date"}},
        {"$GPRMC,225446,A,4960.00,N,12311.12,W,0,0,191194,,", {DecodeFault::Malformed, 3, "latitude"}},
        {"$GPRMC,225446,A,4916.45,n,12311.12,W,0,0,191194,,", {DecodeFault::Malformed, 4, "latitude"}},
        {"$GPRMC,225446,A,,N,12311.12,W,0,0,191194,,", {DecodeFault::Malformed, 4, "latitude"}},
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,1e3,0,191194,,", {DecodeFault::Malformed, 7, "speed"}},
        {"$GPGSV,1,1,01,07,91,120,38", {DecodeFault::Malformed, 5, "elevation"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sentence);
        SentenceUpdate u;
        EXPECT_EQ(decode_sentence(row.sentence, u), row.expected);
    }
}

// Any talker decodes, and a GSV's satellite numbers are read by its
// talker's numbering.
TEST(DecoderTable, TalkersAndTheirSatelliteNumbers) {
    // `number` is the satellite number as sent. In `expected` the first number identifies the
    // satellite across systems, the second tells the system, and the third is its number within
    // that system.
    struct Row {
        std::string talker;
        int number;
        SatelliteId expected;
    };
    // One satellite can be sent in two ways: from GL, 70 and 6 both give {70, 6, 6}, since 6 + 64
    // = 70. In the same way GQ's 2 becomes 194 by adding 192, GP's 46 becomes 133 by adding 87,
    // and GA's 7 becomes 307 by adding 300.
    const Row rows[] = {
        {"GP", 7, {7, 0, 7}},     {"GP", 46, {133, 1, 133}}, {"GP", 70, {70, 6, 6}},
        {"GL", 70, {70, 6, 6}},   {"GL", 6, {70, 6, 6}},     {"GA", 7, {307, 2, 7}},
        {"GB", 7, {407, 3, 7}},   {"BD", 7, {407, 3, 7}},    {"GQ", 2, {194, 5, 2}},
        {"GQ", 194, {194, 5, 2}}, {"GN", 7, {7, 0, 7}},      {"GN", 70, {70, 6, 6}},
    };
    for (const Row& row : rows) {
        const std::string body = row.talker + "GSV,1,1,01," + std::to_string(row.number) + ",45,120,38";
        SCOPED_TRACE(body);
        const SentenceUpdate u = decoded(with_checksum(body));
        EXPECT_EQ(u.talker[0], row.talker[0]);
        EXPECT_EQ(u.talker[1], row.talker[1]);
        // Ends the test before in_view[0] is read from an update that holds no satellite.
        ASSERT_EQ(u.in_view_count, 1);
        EXPECT_EQ(u.in_view[0].id, row.expected);
    }
    // The middle argument is the sentence's own system ID, here absent. Numbers outside the
    // talker's ranges give no identity instead of a guessed one.
    EXPECT_FALSE(satellite_id(GP, std::nullopt, 0));
    EXPECT_FALSE(satellite_id({'G', 'A'}, std::nullopt, 40));
    // A 4.10 system ID outweighs the GN talker.
    EXPECT_EQ(satellite_id({'G', 'N'}, 3, 7), (SatelliteId{307, 2, 7}));
    // The sentence's system IDs are not the identity's system numbers: 4 becomes 3 here, and 3
    // became 2 above.
    EXPECT_EQ(satellite_id({'G', 'N'}, 4, 7), (SatelliteId{407, 3, 7}));
}

// Angles are read from the text at full precision: degrees plus the
// minutes' double over 60, nothing rounded through a Single.
TEST(DecoderTable, AnglesKeepTheTextsPrecision) {
    // `negative` is the hemisphere letter that turns the sign, S for latitudes and W for
    // longitudes.
    struct Row {
        std::string text, hemisphere;
        char negative;
        double expected;
    };
    // 17959.9999 is split into 179 degrees and 59.9999 minutes: the last two digits before the
    // point belong to the minutes. The point may be missing, as in 9000, and exactly 90 degrees is
    // still a latitude.
    const Row rows[] = {
        {"17959.9999", "E", 'W', 179 + 59.9999 / 60},
        {"00000.0000", "W", 'W', -0.0},
        {"3544.0320123", "N", 'S', 35 + 44.0320123 / 60},
        {"0000.00005", "S", 'S', -(0.00005 / 60)},
        {"9000", "N", 'S', 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<double> v = read_angle(row.text, row.hemisphere, row.negative);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, row.expected);
    }
    // Refused in turn: too few digits for degrees and minutes, no hemisphere, 60 minutes, and
    // angles just past 90 and 180 degrees. The last is 999 degrees with valid minutes.
    EXPECT_FALSE(read_angle("35.5", "N", 'S'));
    EXPECT_FALSE(read_angle("3544.0", "", 'S'));
    EXPECT_FALSE(read_angle("3560.0", "N", 'S'));
    EXPECT_FALSE(read_angle("9000.0001", "N", 'S'));
    EXPECT_FALSE(read_angle("18000.0001", "E", 'W'));
    EXPECT_FALSE(read_angle("99959.99", "W", 'W'));
}

// NMEA numbers are read by digits into an integer and one division by an
// exact power of ten: that must give the double strtod gives for the same
// text, the one nearest it, at every length, and refuse what is not a
// plain decimal.
TEST(DecoderTable, DecimalsAreTheDoubleStrtodReads) {
    // The long texts hold more digits than a double keeps exactly. 9007199254740993 is 2^53 + 1,
    // halfway between two doubles, and must round to the even one, 9007199254740992.
    const char* texts[] = {"0", "-0", "+7", "0.1", "0.3", "1.005", "059.99990", "17959.9999", "-012.50", "9.",
                           ".5", "-.5", "123456789012345", "1234567890.12345", "0.000000000000001",
                           "1234567890123456", "12345678901234567890123", "0.1234567890123456789", "99999999999999.9",
                           "4503599627370497", "9007199254740993"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::optional<double> v = read_decimal(text);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, std::strtod(text, nullptr));
        // -0.0 equals 0.0, so the comparison above cannot see a lost sign on "-0".
        EXPECT_EQ(std::signbit(*v), text[0] == '-');
    }
    // mt19937 gives the same sequence on every platform for a fixed seed, and the digits come from
    // it by % and not through a distribution, so a failing text can be reproduced.
    std::mt19937 random(18);
    for (int i = 0; i < 100000; ++i) {
        std::string text = i % 2 ? "-" : "";
        // Each part has 0 to 11 digits, so the texts run from one digit to 22.
        const int whole = static_cast<int>(random() % 12), decimals = static_cast<int>(random() % 12);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
        if (decimals > 0 || whole == 0) text += '.';
        // With both counts 0 the loop still adds one digit after the point, giving a text like
        // ".7"; a bare "." is no number and is refused below.
        for (int d = 0; d < decimals || (whole == 0 && d == 0); ++d) text += static_cast<char>('0' + random() % 10);
        const std::optional<double> v = read_decimal(text);
        ASSERT_TRUE(v) << text;
        ASSERT_EQ(*v, std::strtod(text.c_str(), nullptr)) << text;
    }
    // strtod would take several of these, among them "1e5", "0x10", "inf" and " 1", so it cannot
    // serve as the reference here.
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", "0x10", "inf", "nan", " 1", "1 ", "--1", "1-"})
        EXPECT_FALSE(read_decimal(bad)) << '"' << bad << '"';
}

}  // namespace
}  // namespace trevanqo::nmea
