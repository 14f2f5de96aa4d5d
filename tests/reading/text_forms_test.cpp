// The reading as text: its XML under a US-style and a comma-decimal
// locale, and Load_from_NMEA's loading rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reading_test_support.h"

namespace trevanqo::testing {
namespace {

constexpr Date NOON_2003 = 37622.524259259259;  // 2003-01-01 12:34:56

std::string element(const std::string& xml, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const std::size_t from = xml.find(open);
    const std::size_t to = xml.find(close);
    if (from == std::string::npos || to == std::string::npos) return "(no " + tag + ")";
    return xml.substr(from + open.size(), to - from - open.size());
}

class XmlUnderUsLocale : public ::testing::Test {
protected:
    LocaleScope locale{"C"};
};

TEST_F(XmlUnderUsLocale, OfAFreshReading) {
    EXPECT_EQ(GPS_Reading::create()->XML(),
              "<GPS_READING><ID>-1</ID><GMT>1/1/2003</GMT><LATITUDE>0</LATITUDE><LONGITUDE>0</LONGITUDE>"
              "<SPEED>0</SPEED><DIRECTION>0</DIRECTION><LOCKED>False</LOCKED></GPS_READING>");
}

TEST_F(XmlUnderUsLocale, OfALoadedReadingInElementOrder) {
    const Ref<GPS_Reading> r = reading({35.5f, -78.25f, 12.5f, 180});
    r->GMT(NOON_2003);
    r->Locked(true);
    EXPECT_EQ(r->XML(),
              "<GPS_READING><ID>-1</ID><GMT>1/1/2003 12:34:56 PM</GMT><LATITUDE>35.5</LATITUDE>"
              "<LONGITUDE>-78.25</LONGITUDE><SPEED>12.5</SPEED><DIRECTION>180</DIRECTION><LOCKED>True</LOCKED>"
              "</GPS_READING>");
    ASSERT_TRUE(r->Load_from_NMEA("-2147483648,1,2,3,4,37622,0"));
    EXPECT_EQ(element(r->XML(), "ID"), "-2147483648");
}

TEST_F(XmlUnderUsLocale, NumbersHaveAtMostSevenDigitsAndTheExponentFormBeyond) {
    struct Row {
        int line;
        float value;
        const char* text;
    };
    const Row rows[] = {
        {__LINE__, 0, "0"},
        {__LINE__, 35.5f, "35.5"},
        {__LINE__, 1.0f / 3, "0.3333333"},
        {__LINE__, 0.00012f, "0.00012"},
        {__LINE__, 0.000012f, "1.2E-05"},
        {__LINE__, 10000000, "1E+07"},
        {__LINE__, 12345678, "1.234568E+07"},
        {__LINE__, -0.5f, "-0.5"},
    };
    for (const Row& row : rows) {
        const Ref<GPS_Reading> r = reading({row.value, 0, row.value, row.value});
        const std::string xml = r->XML();
        EXPECT_EQ(element(xml, "LATITUDE"), row.text) << "row at line " << row.line;
        EXPECT_EQ(element(xml, "SPEED"), row.text) << "row at line " << row.line;
        EXPECT_EQ(element(xml, "DIRECTION"), row.text) << "row at line " << row.line;
    }
}

TEST_F(XmlUnderUsLocale, DatesAreTheShortDateAndLongTime) {
    struct Row {
        int line;
        Date gmt;
        const char* text;
    };
    const Row rows[] = {
        {__LINE__, 37622.0, "1/1/2003"},
        {__LINE__, NOON_2003, "1/1/2003 12:34:56 PM"},
        {__LINE__, 0.5, "12:00:00 PM"},  // day 0: the time alone
        {__LINE__, 0.0, "12:00:00 AM"},
    };
    for (const Row& row : rows) {
        const Ref<GPS_Reading> r = GPS_Reading::create();
        r->GMT(row.gmt);
        EXPECT_EQ(element(r->XML(), "GMT"), row.text) << "row at line " << row.line;
    }
}

TEST(XmlUnderCommaLocale, WritesTheLocalesDecimalSeparatorAndDate) {
    if (!german_locale_installed()) GTEST_SKIP() << GERMAN << " is not installed (scripts/install-deps makes it)";
    LocaleScope locale{GERMAN};
    const Ref<GPS_Reading> r = reading({35.5f, -78.25f});
    r->GMT(NOON_2003);
    const std::string xml = r->XML();
    EXPECT_EQ(element(xml, "LATITUDE"), "35,5");
    EXPECT_EQ(element(xml, "LONGITUDE"), "-78,25");
    EXPECT_EQ(element(xml, "GMT"), "1.1.2003 12:34:56");
}

// Load_from_NMEA. A row's expected fields are those after the call; a
// failing row expects the reading unchanged from its starting values.
struct Fields {
    std::int32_t id;
    float latitude, longitude, speed, direction;
    Date gmt;
    bool locked;
};

constexpr Fields START{-1, 1, 2, 3, 4, 37622.0, false};

struct LoadCase {
    int line;
    const char* text;
    std::optional<Fields> loaded;  // none: returns False, reading unchanged
};

Fields fields_of(const GPS_Reading& r) {
    return {r.Id(), r.Latitude(), r.Longitude(), r.Speed(), r.Direction(), r.GMT(), r.Locked()};
}

void expect_fields(const Fields& actual, const Fields& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.latitude, expected.latitude);
    EXPECT_EQ(actual.longitude, expected.longitude);
    EXPECT_EQ(actual.speed, expected.speed);
    EXPECT_EQ(actual.direction, expected.direction);
    EXPECT_EQ(actual.gmt, expected.gmt);
    EXPECT_EQ(actual.locked, expected.locked);
}

class LoadFromNmea : public ::testing::TestWithParam<LoadCase> {
protected:
    LocaleScope locale{"C"};
};

TEST_P(LoadFromNmea, FollowsTheLoadingRule) {
    const LoadCase& c = GetParam();
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\", row at line " << c.line);
    const Ref<GPS_Reading> r = reading({START.latitude, START.longitude, START.speed, START.direction});
    EXPECT_EQ(r->Load_from_NMEA(c.text), c.loaded.has_value());
    expect_fields(fields_of(*r), c.loaded.value_or(START));
}

INSTANTIATE_TEST_SUITE_P(
    Loaded, LoadFromNmea,
    ::testing::Values(
        LoadCase{__LINE__, "7,35.5,-78.25,12.5,180,37622.524259259259,1",
                 Fields{7, 35.5f, -78.25f, 12.5f, 180, NOON_2003, true}},
        // Pieces after the seventh are ignored, empty ones included.
        LoadCase{__LINE__, "7,35.5,-78.25,12.5,180,37622,0,,junk", Fields{7, 35.5f, -78.25f, 12.5f, 180, 37622, false}},
        // Blanks around a piece and a sign are allowed.
        LoadCase{__LINE__, " +7 , -1.5 ,\t2 , 0 ,0, 37622.5 , -1 ", Fields{7, -1.5f, 2, 0, 0, 37622.5, true}},
        // GMT is a double: a Single near 37622 would lose the seconds.
        LoadCase{__LINE__, "1,0,0,0,0,37622.0000115741,0", Fields{1, 0, 0, 0, 0, 37622.0000115741, false}},
        // The Singles are rounded from the decimal text.
        LoadCase{__LINE__, "1,35.7,0.1,0,0,0,0", Fields{1, 35.7f, 0.1f, 0, 0, 0, false}},
        // Locked is True for any number but zero.
        LoadCase{__LINE__, "1,0,0,0,0,0,0.5", Fields{1, 0, 0, 0, 0, 0, true}},
        LoadCase{__LINE__, "1,0,0,0,0,0,-0", Fields{1, 0, 0, 0, 0, 0, false}},
        // Id: read as a Single, then rounded half to even.
        LoadCase{__LINE__, "2.5,0,0,0,0,0,0", Fields{2, 0, 0, 0, 0, 0, false}},
        LoadCase{__LINE__, "3.5,0,0,0,0,0,0", Fields{4, 0, 0, 0, 0, 0, false}},
        LoadCase{__LINE__, "-2.5,0,0,0,0,0,0", Fields{-2, 0, 0, 0, 0, 0, false}},
        LoadCase{__LINE__, "16777217,0,0,0,0,0,0", Fields{16777216, 0, 0, 0, 0, 0, false}},
        LoadCase{__LINE__, "2147483520,0,0,0,0,0,0", Fields{2147483520, 0, 0, 0, 0, 0, false}},
        LoadCase{__LINE__, "-2147483648,0,0,0,0,0,0", Fields{-2147483647 - 1, 0, 0, 0, 0, 0, false}},
        // GMT: the first and the last day a Date can hold (100-01-01, 9999-12-31).
        LoadCase{__LINE__, "1,0,0,0,0,-657434,0", Fields{1, 0, 0, 0, 0, -657434, false}},
        LoadCase{__LINE__, "1,0,0,0,0,2958465.5,0", Fields{1, 0, 0, 0, 0, 2958465.5, false}}));

INSTANTIATE_TEST_SUITE_P(
    Refused, LoadFromNmea,
    ::testing::Values(LoadCase{__LINE__, "", std::nullopt},                        //
                      LoadCase{__LINE__, "1,2,3,4,5,6", std::nullopt},             // six pieces
                      LoadCase{__LINE__, "1,,3,4,5,6,7", std::nullopt},            // an empty piece
                      LoadCase{__LINE__, "1,2,3,4,5,6,", std::nullopt},            // an empty last piece
                      LoadCase{__LINE__, "$GPRMC,1,2,3,4,5,6", std::nullopt},      //
                      LoadCase{__LINE__, "1,2,3,4,5,6,x", std::nullopt},           // the last piece read too
                      LoadCase{__LINE__, "1,1e3,3,4,5,6,7", std::nullopt},         // no exponent
                      LoadCase{__LINE__, "1,inf,3,4,5,6,7", std::nullopt},         //
                      LoadCase{__LINE__, "1,nan,3,4,5,6,7", std::nullopt},         //
                      LoadCase{__LINE__, "1,.5,3,4,5,6,7", std::nullopt},          // digits first
                      LoadCase{__LINE__, "1,5.,3,4,5,6,7", std::nullopt},          // digits after the point
                      LoadCase{__LINE__, "1,2 3,3,4,5,6,7", std::nullopt},         //
                      LoadCase{__LINE__, "1,--2,3,4,5,6,7", std::nullopt},         //
                      // An Id outside the Long range, once a Single: 2147483647 is 2^31.
                      LoadCase{__LINE__, "2147483647,0,0,0,0,0,0", std::nullopt},
                      LoadCase{__LINE__, "-2147483904,0,0,0,0,0,0", std::nullopt},
                      // A value beyond the Single range.
                      LoadCase{__LINE__, "1,1000000000000000000000000000000000000000,0,0,0,0,0", std::nullopt},
                      // A GMT that is no Date: before 100-01-01 or after 9999-12-31.
                      LoadCase{__LINE__, "1,2,3,4,5,99999999999,1", std::nullopt},
                      LoadCase{__LINE__, "1,2,3,4,5,2958466,1", std::nullopt},
                      LoadCase{__LINE__, "1,2,3,4,5,-657435,1", std::nullopt}));

// A loaded reading stays one that every text form and copy can take.
TEST(LoadFromNmeaGmt, ARefusedDateLeavesTheXmlWorking) {
    LocaleScope locale{"C"};
    const Ref<GPS_Reading> r = GPS_Reading::create();
    const std::string before = r->XML();
    EXPECT_FALSE(r->Load_from_NMEA("1,2,3,4,5,99999999999,1"));
    EXPECT_EQ(r->XML(), before);
    ASSERT_TRUE(r->Load_from_NMEA("1,2,3,4,5,2958465.5,1"));
    EXPECT_NE(r->XML().find("<GMT>12/31/9999 12:00:00 PM</GMT>"), std::string::npos) << r->XML();
}

TEST(LoadFromNmeaUnderCommaLocale, ReadsTheLocalesNumbersSoNoPieceCarriesAFraction) {
    if (!german_locale_installed()) GTEST_SKIP() << GERMAN << " is not installed (scripts/install-deps makes it)";
    LocaleScope locale{GERMAN};
    const Ref<GPS_Reading> r = GPS_Reading::create();
    // "35,5" is two pieces: the comma that would be the fraction splits it.
    ASSERT_TRUE(r->Load_from_NMEA("7,35,5,12,180,37622,1"));
    expect_fields(fields_of(*r), Fields{7, 35, 5, 12, 180, 37622, true});
    // "." is no decimal separator there.
    EXPECT_FALSE(r->Load_from_NMEA("7,35.5,5,12,180,37622,1"));
    EXPECT_EQ(r->Latitude(), 35.0f);
}

}  // namespace
}  // namespace trevanqo::testing
