// Text forms of values and the reading of numbers, under facts given
// explicitly: the US ones, the German ones and a few made-up locales that
// exercise what a real one varies.
#include "automation/value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "automation/error.h"
#include "test_objects.h"

namespace trevanqo::automation {
namespace {

using automation::DateOrder;

const LocaleFacts US = LocaleFacts::us();
// Differs from US in each fact the tables look at: decimal mark, date order, date separator and
// clock. The grouping separator matters too, because the expected texts never contain it: 1234567
// prints without marks in both columns.
const LocaleFacts GERMAN{.decimal_separator = ",",
                         .grouping_separator = ".",
                         .date_order = DateOrder::DayMonthYear,
                         .date_separator = ".",
                         .twelve_hour_clock = false};

// A day and a time of day as a Date.
constexpr Date at(double day, int hour, int minute, int second) {
    // The time is added as a fraction of the 86400 seconds in a day, so noon adds 0.5. This suits
    // days from 0 up. On a negative day the fraction would have to be subtracted: at(-1, 6, 0, 0)
    // is -0.75, which reads as 18:00 on day 0, so the negative rows below are written as plain
    // numbers.
    return day + (hour * 3600 + minute * 60 + second) / 86400.0;
}
// Dates count days from 1899-12-30 as day 0, and a whole number is midnight.
constexpr Date JAN_1_2003 = 37622;

// `line` holds __LINE__ so that a failure inside the shared loop names the table row and not just
// the loop. `value` is a double for both number tests; the Single test narrows it itself.
struct NumberRow {
    int line;
    double value;
    const char* us;
    const char* german;
};

// Up to seven significant digits are printed, with trailing zeros dropped and negative zero shown
// as 0. Sizes from 0.0001 to below 1E+07 use the plain form, others an exponent of at least two
// digits. The choice follows the rounded value: 12345678 rounds to 1.234568 times ten to the
// seventh, so it takes the exponent form, while 9999999 stays plain.
TEST(ValueText, SinglesToSevenSignificantDigits) {
    const NumberRow rows[] = {
        {__LINE__, 0, "0", "0"},
        {__LINE__, -0.0, "0", "0"},
        {__LINE__, 35.5, "35.5", "35,5"},
        {__LINE__, -78.25, "-78.25", "-78,25"},
        {__LINE__, 12.5, "12.5", "12,5"},
        {__LINE__, 180, "180", "180"},
        {__LINE__, 1.0 / 3, "0.3333333", "0,3333333"},
        {__LINE__, -2.0 / 3, "-0.6666667", "-0,6666667"},
        {__LINE__, 35.7, "35.7", "35,7"},
        {__LINE__, 0.1, "0.1", "0,1"},
        {__LINE__, 0.00012, "0.00012", "0,00012"},
        {__LINE__, 0.0001, "0.0001", "0,0001"},
        {__LINE__, 0.000012, "1.2E-05", "1,2E-05"},
        {__LINE__, -0.000012, "-1.2E-05", "-1,2E-05"},
        {__LINE__, 1234567, "1234567", "1234567"},
        {__LINE__, 9999999, "9999999", "9999999"},
        {__LINE__, 10000000, "1E+07", "1E+07"},
        {__LINE__, -10000000, "-1E+07", "-1E+07"},
        {__LINE__, 12345678, "1.234568E+07", "1,234568E+07"},
        {__LINE__, 16777215, "1.677722E+07", "1,677722E+07"},
        {__LINE__, 123456.7, "123456.7", "123456,7"},
        // Singles just below a power of ten: the rounding to 7 digits
        // carries into a new digit, and the new exponent picks the form
        {__LINE__, 0.0001, "0.0001", "0,0001"},  // 9.99999975E-05 as a Single
        {__LINE__, 0.00001, "1E-05", "1E-05"},   // 9.99999975E-06
        {__LINE__, 0.01, "0.01", "0,01"},        // 0.00999999978
        {__LINE__, 1e11, "1E+11", "1E+11"},      // 99999997952
        {__LINE__, 9999999.5, "1E+07", "1E+07"}, // rounds to the Single 10000000
        {__LINE__, 1.99999988079071045, "2", "2"},
        // and where it does not carry
        {__LINE__, 99999.9921875, "99999.99", "99999,99"},
        {__LINE__, 0.99999994039535522, "0.9999999", "0,9999999"},
        {__LINE__, 99999992, "9.999999E+07", "9,999999E+07"},
        // the ends of the range
        {__LINE__, FLT_MAX, "3.402823E+38", "3,402823E+38"},
        {__LINE__, -FLT_MAX, "-3.402823E+38", "-3,402823E+38"},
        {__LINE__, FLT_MIN, "1.175494E-38", "1,175494E-38"},
        {__LINE__, 1.4012984643248171e-45, "1.401298E-45", "1,401298E-45"},
        {__LINE__, std::numeric_limits<double>::infinity(), "Infinity", "Infinity"},
        {__LINE__, -std::numeric_limits<double>::infinity(), "-Infinity", "-Infinity"},
        {__LINE__, std::nan(""), "NaN", "NaN"},
    };
    for (const NumberRow& row : rows) {
        // Narrowing comes before formatting, so a row tests the Single nearest to its literal:
        // 35.7 is really about 35.7000008 here and still has to print as 35.7.
        const float single = static_cast<float>(row.value);
        EXPECT_EQ(text_of_single(single, US), row.us) << "line " << row.line;
        EXPECT_EQ(text_of_single(single, GERMAN), row.german) << "line " << row.line;
        // text_of has to pick the Single rules from the Variant's type. Treated as a Double, the
        // 35.7 row would come out as 35.7000007629395.
        EXPECT_EQ(text_of(Variant(single), US), row.us) << "line " << row.line;
    }
}

// The same rules as for Singles with fifteen digits, so the plain form reaches up to 1E+15. The
// nextafter rows sit one step below a power of ten: 9999999.999999998 rounds up to 10000000 and
// stays plain, but 999999999999999.875 rounds up to 1E+15 and changes form.
TEST(ValueText, DoublesToFifteenSignificantDigits) {
    const NumberRow rows[] = {
        {__LINE__, 0, "0", "0"},
        {__LINE__, 0.1, "0.1", "0,1"},
        {__LINE__, 35.7, "35.7", "35,7"},
        {__LINE__, 1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {__LINE__, static_cast<double>(35.7f), "35.7000007629395", "35,7000007629395"},
        {__LINE__, 37622.524259259262, "37622.5242592593", "37622,5242592593"},
        {__LINE__, 999999999999999, "999999999999999", "999999999999999"},
        {__LINE__, 999999999999999.5, "1E+15", "1E+15"},  // carries into a 16th digit
        {__LINE__, std::nextafter(1e15, 0.0), "1E+15", "1E+15"},
        {__LINE__, std::nextafter(1e7, 0.0), "10000000", "10000000"},
        {__LINE__, std::nextafter(1.0, 0.0), "1", "1"},
        {__LINE__, std::nextafter(0.0001, 0.0), "0.0001", "0,0001"},
        {__LINE__, std::nextafter(0.00001, 0.0), "1E-05", "1E-05"},
        {__LINE__, 1e15, "1E+15", "1E+15"},
        {__LINE__, 123456789012345678.0, "1.23456789012346E+17", "1,23456789012346E+17"},
        {__LINE__, 0.0001, "0.0001", "0,0001"},
        {__LINE__, 0.00001, "1E-05", "1E-05"},
        {__LINE__, 9999999.5, "9999999.5", "9999999,5"},
        {__LINE__, -1e100, "-1E+100", "-1E+100"},
        {__LINE__, DBL_MAX, "1.79769313486232E+308", "1,79769313486232E+308"},
        {__LINE__, 4.9406564584124654e-324, "4.94065645841247E-324", "4,94065645841247E-324"},
    };
    for (const NumberRow& row : rows) {
        EXPECT_EQ(text_of_double(row.value, US), row.us) << "line " << row.line;
        EXPECT_EQ(text_of_double(row.value, GERMAN), row.german) << "line " << row.line;
        // The Variant route runs under the German facts here and under the US ones in the Single
        // test, so text_of has to pass its facts on for both to succeed.
        EXPECT_EQ(text_of(Variant(row.value), GERMAN), row.german) << "line " << row.line;
    }
}

struct DateRow {
    int line;
    Date value;
    const char* us;
    const char* german;
};

// Date and time are printed as separate parts, and either can drop out: midnight hides the time
// and day 0 hides the date, but day 0 at midnight still prints its time. Rounding can move a value
// between these cases: 86399.6 seconds become 86400, which is the next day at midnight, so only
// that day's date remains. The twelve-hour clock shows hour 0 as 12 and does not pad hours, while
// the German one pads them to two digits. Day 60 is 2/28/1900 because 1900 was no leap year.
TEST(ValueText, DatesAsShortDateAndLongTime) {
    const DateRow rows[] = {
        {__LINE__, JAN_1_2003, "1/1/2003", "1.1.2003"},
        {__LINE__, at(JAN_1_2003, 12, 34, 56), "1/1/2003 12:34:56 PM", "1.1.2003 12:34:56"},
        {__LINE__, 36892.524259259, "1/1/2001 12:34:56 PM", "1.1.2001 12:34:56"},  // 12:34:55.99997
        {__LINE__, at(37939, 13, 5, 9), "11/14/2003 1:05:09 PM", "14.11.2003 13:05:09"},
        {__LINE__, at(37939, 1, 2, 3), "11/14/2003 1:02:03 AM", "14.11.2003 01:02:03"},
        {__LINE__, at(JAN_1_2003, 0, 0, 1), "1/1/2003 12:00:01 AM", "1.1.2003 00:00:01"},
        {__LINE__, at(JAN_1_2003, 12, 0, 0), "1/1/2003 12:00:00 PM", "1.1.2003 12:00:00"},
        {__LINE__, at(JAN_1_2003, 23, 59, 59), "1/1/2003 11:59:59 PM", "1.1.2003 23:59:59"},
        // the time alone on day 0, the date alone at midnight
        {__LINE__, 0.5, "12:00:00 PM", "12:00:00"},
        {__LINE__, 0, "12:00:00 AM", "00:00:00"},
        {__LINE__, 0.25, "6:00:00 AM", "06:00:00"},
        {__LINE__, 0.75, "6:00:00 PM", "18:00:00"},
        {__LINE__, -0.5, "12:00:00 PM", "12:00:00"},
        {__LINE__, 1, "12/31/1899", "31.12.1899"},
        {__LINE__, 2, "1/1/1900", "1.1.1900"},
        {__LINE__, 60, "2/28/1900", "28.2.1900"},
        {__LINE__, 61, "3/1/1900", "1.3.1900"},
        {__LINE__, 36585, "2/29/2000", "29.2.2000"},
        // rounding to the second comes first
        {__LINE__, JAN_1_2003 + 0.4 / 86400, "1/1/2003", "1.1.2003"},
        {__LINE__, JAN_1_2003 + 0.6 / 86400, "1/1/2003 12:00:01 AM", "1.1.2003 00:00:01"},
        {__LINE__, JAN_1_2003 + 86399.6 / 86400, "1/2/2003", "2.1.2003"},
        {__LINE__, 0.999994213, "12/31/1899", "31.12.1899"},  // 23:59:59.5 rounds to the next day
        // negative dates count back from 1899-12-30; the time is the fraction's size
        {__LINE__, -1, "12/29/1899", "29.12.1899"},
        {__LINE__, -1.25, "12/29/1899 6:00:00 AM", "29.12.1899 06:00:00"},
        {__LINE__, -1.75, "12/29/1899 6:00:00 PM", "29.12.1899 18:00:00"},
        {__LINE__, -36522, "1/1/1800", "1.1.1800"},
        // the ends of the range, four-digit years
        {__LINE__, 2958465, "12/31/9999", "31.12.9999"},
        {__LINE__, at(2958465, 23, 59, 59), "12/31/9999 11:59:59 PM", "31.12.9999 23:59:59"},
        {__LINE__, -657434, "1/1/0100", "1.1.0100"},
        {__LINE__, -657434.75, "1/1/0100 6:00:00 PM", "1.1.0100 18:00:00"},
    };
    for (const DateRow& row : rows) {
        EXPECT_EQ(text_of_date(row.value, US), row.us) << "line " << row.line;
        EXPECT_EQ(text_of_date(row.value, GERMAN), row.german) << "line " << row.line;
        // Variant::date marks the number as a date; text_of has to follow that mark and not print
        // 37622 for the first row.
        EXPECT_EQ(text_of(Variant::date(row.value), US), row.us) << "line " << row.line;
    }
}

// The last valid days are 2958465 and -657434, so the whole numbers here lie one day beyond each
// end. The 86399.6 row starts on a valid day and leaves the range only when rounded, so a range
// check made before rounding would miss it. NaN needs care as well: it compares false with both
// limits, so a test for too low or too high lets it through.
TEST(ValueText, DatesOutsideTheYears100To9999Overflow) {
    const Date rows[] = {
        2958466,                            // 1/1/10000
        2958465 + 86399.6 / 86400,          // rounds into 10000
        -657435,                            // 12/31/99
        1e300, -1e300,
        std::numeric_limits<double>::infinity(),
        std::nan(""),
    };
    for (Date value : rows) {
        // Reaching ADD_FAILURE means that a text came back and nothing was thrown. An exception of
        // another type is not caught here and fails the test by itself.
        try {
            std::string text = text_of_date(value, US);
            ADD_FAILURE() << value << " gave " << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), E_OVERFLOW) << value;
        }
    }
}

TEST(ValueText, DatesFollowTheLocalesOrderSeparatorAndClock) {
    // Facts that are not named keep their defaults, which is why a colon still separates the time
    // parts in the iso texts.
    const LocaleFacts iso{.date_order = DateOrder::YearMonthDay, .date_separator = "-", .twelve_hour_clock = false};
    const LocaleFacts dotted_time{.date_order = DateOrder::DayMonthYear,
                                  .date_separator = "/",
                                  .time_separator = ".",
                                  .twelve_hour_clock = true,
                                  .am = "a.m.",
                                  .pm = "p.m."};
    // 13:05:09 tells the two clocks apart: the 24-hour text keeps 13, the twelve-hour one turns it
    // into 1 with the pm marker.
    const Date t = at(37939, 13, 5, 9);
    EXPECT_EQ(text_of_date(t, iso), "2003-11-14 13:05:09");
    // Hour 0 has to stay 00 on a 24-hour clock; 12 would be the twelve-hour reading.
    EXPECT_EQ(text_of_date(at(37939, 0, 5, 9), iso), "2003-11-14 00:05:09");
    EXPECT_EQ(text_of_date(t, dotted_time), "14/11/2003 1.05.09 p.m.");
    EXPECT_EQ(text_of_date(0.25, dotted_time), "6.00.00 a.m.");
}

TEST(ValueText, OtherValues) {
    struct Row {
        int line;
        Variant value;
        const char* expected;
    };
    // Declared ahead of the rows because the by-reference row refers to it. Its text has to be
    // that of the Single behind the reference, 12.5.
    Variant target(12.5f);
    const Row rows[] = {
        {__LINE__, Variant(), ""},
        {__LINE__, Variant(std::int16_t{-32768}), "-32768"},
        {__LINE__, Variant(std::int32_t{0}), "0"},
        {__LINE__, Variant(std::int32_t{2147483647}), "2147483647"},
        {__LINE__, Variant(std::int32_t{-2147483647 - 1}), "-2147483648"},
        {__LINE__, Variant(true), "True"},
        {__LINE__, Variant(false), "False"},
        {__LINE__, Variant("as it is, 1.5"), "as it is, 1.5"},
        {__LINE__, Variant::by_ref(target), "12.5"},
    };
    for (const Row& row : rows) EXPECT_EQ(text_of(row.value, US), row.expected) << "line " << row.line;
    EXPECT_EQ(text_of_long(-1), "-1");
    EXPECT_EQ(text_of_boolean(true), "True");

    // The flag has to outlive the object, whose destructor writes through the pointer. Locals go
    // in reverse order, so declaring the flag first ensures that.
    bool destroyed = false;
    Ref<Dispatch> object(new testing::CountedObject(&destroyed));
    // An empty Variant has the empty string as its text, but null, an object and an empty object
    // reference have none and must raise a type mismatch.
    for (const Variant& v : {Variant::null(), Variant(object), Variant::nothing()}) {
        try {
            text_of(v, US);
            ADD_FAILURE() << type_name(v.type()) << " has a text form";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), E_TYPE_MISMATCH);
        }
    }
}

// An empty `expected` means the text has to be refused, which keeps a refusal apart from a parsed
// 0.
struct ParseRow {
    int line;
    const char* text;
    std::optional<double> expected;
};

// The accepted form is narrow: spaces or tabs around the number, at most one sign directly before
// the digits, and digits on both sides of a decimal separator. Leading zeros are fine. Exponents,
// grouping, hexadecimal, words and a leading newline are refused. Long digit strings round to the
// nearest Double, and a value too small for one becomes 0 instead of being refused.
TEST(ValueText, ParseLocaleNumberUnderTheUsLocale) {
    const ParseRow rows[] = {
        {__LINE__, " -12.5 ", -12.5},
        {__LINE__, "\t+3\t", 3},
        {__LINE__, "12", 12},
        {__LINE__, "007", 7},
        {__LINE__, "-0", -0.0},
        {__LINE__, "0.1", 0.1},
        {__LINE__, "37622.524259259", 37622.524259259},
        {__LINE__, "0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {__LINE__, "123456789012345678901234567890", 1.2345678901234568e29},
        {__LINE__, "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "1",
         0.0},
        // not numbers of the locale's rules
        {__LINE__, "", std::nullopt},
        {__LINE__, " \t ", std::nullopt},
        {__LINE__, ".", std::nullopt},
        {__LINE__, ".5", std::nullopt},
        {__LINE__, "5.", std::nullopt},
        {__LINE__, "+", std::nullopt},
        {__LINE__, "-", std::nullopt},
        {__LINE__, "--5", std::nullopt},
        {__LINE__, "+-5", std::nullopt},
        {__LINE__, "- 5", std::nullopt},
        {__LINE__, "1 2", std::nullopt},
        {__LINE__, "1e5", std::nullopt},
        {__LINE__, "1E5", std::nullopt},
        {__LINE__, "1,000", std::nullopt},
        {__LINE__, "35,5", std::nullopt},
        {__LINE__, "1.2.3", std::nullopt},
        {__LINE__, "inf", std::nullopt},
        {__LINE__, "-infinity", std::nullopt},
        {__LINE__, "nan", std::nullopt},
        {__LINE__, "0x10", std::nullopt},
        {__LINE__, "12abc", std::nullopt},
        {__LINE__, "\n12", std::nullopt},
        {__LINE__, "\xEF\xBC\x91", std::nullopt},  // a full-width digit one
    };
    for (const ParseRow& row : rows) {
        std::optional<double> got = parse_locale_number(row.text, US);
        // Two optionals are equal when both are empty or both hold equal values. The comparison
        // has no tolerance, so the parser has to deliver exactly the Double that the compiler
        // makes of the literal.
        EXPECT_EQ(got, row.expected) << "line " << row.line << ": \"" << row.text << "\"";
        // -0.0 equals 0.0, so the check above cannot see a lost sign in "-0". Both sides are
        // tested for a value first because EXPECT_EQ carries on after a mismatch, and an empty
        // optional must not be dereferenced.
        if (got && row.expected) {
            EXPECT_EQ(std::signbit(*got), std::signbit(*row.expected)) << "line " << row.line;
        }
    }
    // A one with 400 zeros is 1E+400, while a Double ends near 1.8E+308. Overflow has to give no
    // value, not infinity, unlike underflow, which gives 0.
    EXPECT_EQ(parse_locale_number("1" + std::string(400, '0'), US), std::nullopt) << "beyond the Double range";
    // The explicit length keeps the NUL inside the view; built from a plain C string, the view
    // would end after "12" and parse as a number.
    EXPECT_EQ(parse_locale_number(std::string_view("12\0", 3), US), std::nullopt) << "an embedded NUL";
}

// The decimal separator is the only mark allowed between digits. Under the German facts "1.000" is
// therefore refused, being read neither as 1000 nor as 1.
TEST(ValueText, ParseLocaleNumberWithOtherSeparators) {
    const ParseRow german_rows[] = {
        {__LINE__, "35,5", 35.5},
        {__LINE__, " -0,25 ", -0.25},
        {__LINE__, "12", 12},
        {__LINE__, "35.5", std::nullopt},
        {__LINE__, "1.000", std::nullopt},
        {__LINE__, "1.000,5", std::nullopt},
        {__LINE__, ",5", std::nullopt},
        {__LINE__, "5,", std::nullopt},
    };
    for (const ParseRow& row : german_rows)
        EXPECT_EQ(parse_locale_number(row.text, GERMAN), row.expected) << "line " << row.line;

    // A separator of more than one byte (the Arabic decimal separator).
    const LocaleFacts arabic{.decimal_separator = "\xD9\xAB"};
    // The literal is split before the 5 because a hex escape takes in all hex digits that follow,
    // and \xAB5 would be a single escape too large for a char.
    EXPECT_EQ(parse_locale_number("1\xD9\xAB" "5", arabic), 1.5);
    // The first byte of the separator alone is not a separator, so a match has to cover both bytes
    // without running past the end of the text.
    EXPECT_EQ(parse_locale_number("1\xD9", arabic), std::nullopt);
    EXPECT_EQ(parse_locale_number("1.5", arabic), std::nullopt);
    EXPECT_EQ(text_of_single(1.5f, arabic), "1\xD9\xAB" "5");
    // 0.000015 is below 0.0001, so this covers the separator inside the exponent form as well.
    EXPECT_EQ(text_of_single(0.000015f, arabic), "1\xD9\xAB" "5E-05");

    // The text of a Single with at most 7 significant digits reads back as
    // that Single (more digits are lost: 1/3 does not round-trip; the
    // exponent form is no number of these rules).
    for (float value : {35.5f, -78.25f, 0.00012f, 123456.7f, 9999999.0f, -0.0625f}) {
        // The text is read with the same facts that wrote it. The values all lie between 0.0001
        // and 1E+07 in size, so they print in the plain form, which the parser accepts.
        for (const LocaleFacts* facts : {&US, &GERMAN}) {
            std::optional<double> back = parse_locale_number(text_of_single(value, *facts), *facts);
            // ASSERT leaves the test on failure, as the next line dereferences the result.
            ASSERT_TRUE(back.has_value()) << value;
            // The cast is needed because "123456.7" reads as the Double nearest to that decimal,
            // not as the exact value of the Single; narrowing brings back the original.
            EXPECT_EQ(static_cast<float>(*back), value);
        }
    }
}

}  // namespace
}  // namespace trevanqo::automation
