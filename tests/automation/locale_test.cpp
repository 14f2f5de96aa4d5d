// The user locale as the environment names it: which variable wins, which
// names give the US forms, and what an installed locale (de_DE) gives.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include "automation/value_text.h"
#include "locale_environment.h"

namespace trevanqo::automation {
namespace {

using automation::DateOrder;
using testing::GERMAN;
using testing::LocaleEnvironment;

// The whole part counts days from 1899-12-30. The fraction is the time of day: 12:34:56 is 45296
// seconds, and 45296 / 86400 = 0.524259...
constexpr Date NOON_PAST = 37622.524259259262;  // 2003-01-01 12:34:56

// The markers for morning and afternoon are not named here and keep their defaults. Comparisons
// with these facts cover them too, so a locale that has no markers must leave the defaults alone.
const LocaleFacts GERMAN_FACTS{.decimal_separator = ",",
                               .grouping_separator = ".",
                               .date_order = DateOrder::DayMonthYear,
                               .date_separator = ".",
                               .time_separator = ":",
                               .twelve_hour_clock = false};

// A null pointer stands for a variable that is not set and "" for one that is set but empty; the
// rows need both. Numbers and dates have separate expectations because different variables can
// decide them.
struct EnvironmentRow {
    int line;
    const char* lc_all;
    const char* lc_numeric;
    const char* lc_time;
    const char* lang;
    bool german_numbers;
    bool german_dates;
};

// The variables of a row, set before each reading of the environment.
template <class Row>
void set_environment(const Row& row) {
    // All four variables are written for every row, null ones being unset, so nothing from the row
    // before can leak into the next.
    LocaleEnvironment::set("LC_ALL", row.lc_all);
    LocaleEnvironment::set("LC_NUMERIC", row.lc_numeric);
    LocaleEnvironment::set("LC_TIME", row.lc_time);
    LocaleEnvironment::set("LANG", row.lang);
}

// The member clears the locale variables before each test and restores them afterwards. Setting a
// variable does not touch the cached user locale, so most tests read the environment directly
// instead of going through the cache.
class LocaleFromEnvironment : public ::testing::Test {
protected:
    LocaleEnvironment environment;
};

TEST_F(LocaleFromEnvironment, UsStyleAndUnknownNamesGiveTheUsFacts) {
    struct NamesRow {
        int line;
        const char* lc_all;
        const char* lc_numeric;
        const char* lc_time;
        const char* lang;
    };
    // Three kinds of names end in the same facts: the C and POSIX names, US English in several
    // spellings, and names that no installed locale answers to. An unknown name is no error.
    const NamesRow rows[] = {
        {__LINE__, nullptr, nullptr, nullptr, nullptr},
        {__LINE__, nullptr, nullptr, nullptr, ""},
        {__LINE__, nullptr, nullptr, nullptr, "C"},
        {__LINE__, nullptr, nullptr, nullptr, "POSIX"},
        {__LINE__, nullptr, nullptr, nullptr, "C.UTF-8"},
        {__LINE__, nullptr, nullptr, nullptr, "C.utf8"},
        {__LINE__, nullptr, nullptr, nullptr, "en_US.UTF-8"},
        {__LINE__, nullptr, nullptr, nullptr, "en_US"},
        {__LINE__, nullptr, nullptr, nullptr, "en_US.ISO-8859-1"},
        {__LINE__, nullptr, nullptr, nullptr, "xx_YY.UTF-8"},
        {__LINE__, nullptr, nullptr, nullptr, "not a locale at all"},
        {__LINE__, "C", nullptr, nullptr, nullptr},
        {__LINE__, "POSIX", nullptr, nullptr, nullptr},
        {__LINE__, "C.UTF-8", nullptr, nullptr, nullptr},
        {__LINE__, "en_US.UTF-8", nullptr, nullptr, nullptr},
        {__LINE__, "xx_YY.UTF-8", nullptr, nullptr, nullptr},
        {__LINE__, nullptr, "C", "POSIX", "xx_YY.UTF-8"},
    };
    for (const NamesRow& row : rows) {
        set_environment(row);
        LocaleFacts facts = platform::locale_from_environment();
        EXPECT_EQ(facts, LocaleFacts::us()) << "line " << row.line;
        EXPECT_EQ(text_of_single(35.5f, facts), "35.5") << "line " << row.line;
        // An hour of 12 stays 12 and is marked PM, which checks the edge of the twelve-hour clock
        // along with the date order.
        EXPECT_EQ(text_of_date(NOON_PAST, facts), "1/1/2003 12:34:56 PM") << "line " << row.line;
    }
}

TEST_F(LocaleFromEnvironment, AnInstalledLocaleGivesItsOwnFacts) {
    SKIP_WITHOUT_GERMAN();
    const char* const de = GERMAN;
    // An LC_ALL with an unknown name still wins: it gives the US forms and does not fall through
    // to the German LANG. An empty LC_ALL does fall through.
    const EnvironmentRow rows[] = {
        {__LINE__, nullptr, nullptr, nullptr, de, true, true},
        {__LINE__, nullptr, nullptr, nullptr, "de_DE.utf8", true, true},
        {__LINE__, de, nullptr, nullptr, nullptr, true, true},
        // LC_ALL overrides everything
        {__LINE__, de, "C", "C", "C", true, true},
        {__LINE__, "C", de, de, de, false, false},
        {__LINE__, "xx_YY.UTF-8", nullptr, nullptr, de, false, false},
        {__LINE__, "", nullptr, nullptr, de, true, true},  // empty counts as unset
        // LC_NUMERIC for numbers, LC_TIME for dates, LANG for the rest
        {__LINE__, nullptr, "C", nullptr, de, false, true},
        {__LINE__, nullptr, nullptr, "C", de, true, false},
        {__LINE__, nullptr, de, nullptr, "C", true, false},
        {__LINE__, nullptr, nullptr, de, nullptr, false, true},
        {__LINE__, nullptr, "en_US.UTF-8", de, nullptr, false, true},
        {__LINE__, nullptr, "", de, de, true, true},
    };
    for (const EnvironmentRow& row : rows) {
        set_environment(row);
        LocaleFacts facts = platform::locale_from_environment();
        // Numbers and dates are checked apart, since a row may take its decimal comma from one
        // variable and its date order from another.
        EXPECT_EQ(text_of_single(35.5f, facts), row.german_numbers ? "35,5" : "35.5") << "line " << row.line;
        EXPECT_EQ(text_of_date(NOON_PAST, facts), row.german_dates ? "1.1.2003 12:34:56" : "1/1/2003 12:34:56 PM")
            << "line " << row.line;
        // The facts as a whole can equal the German ones only when both halves come from the
        // German locale.
        if (row.german_numbers && row.german_dates) {
            EXPECT_EQ(facts, GERMAN_FACTS) << "line " << row.line;
        }
    }
}

// Items as the C library gives them for locales this machine may lack.
TEST(LocaleItems, FormatsGiveOrderSeparatorsAndClock) {
    // The text fields hold the items in the form the C library reports them, so locales can be
    // tested without being installed.
    struct Row {
        int line;
        const char* legend;
        const char* radix;
        const char* thousands;
        const char* d_fmt;
        const char* t_fmt;
        const char* am;
        const char* pm;
        LocaleFacts expected;
    };
    // Fields missing from an expected value take their defaults, which are the US ones. Composite
    // formats must be taken apart: %D means %m/%d/%y, %F means %Y-%m-%d and %R means %H:%M. The
    // modifiers E and O and the flag "-" are skipped, so "%Ey/%-m/%Od" reads as year, month, day.
    // An empty radix keeps the point, but an empty thousands separator is taken as it is. A date
    // format without a year is dropped whole, its separator included.
    const Row rows[] = {
        {__LINE__, "de_DE", ",", ".", "%d.%m.%Y", "%T", "", "", GERMAN_FACTS},
        {__LINE__, "en_US", ".", ",", "%m/%d/%Y", "%r", "AM", "PM", LocaleFacts::us()},
        {__LINE__, "en_GB", ".", ",", "%d/%m/%y", "%T", "am", "pm",
         {.date_order = DateOrder::DayMonthYear, .twelve_hour_clock = false}},
        {__LINE__, "en_AU", ".", ",", "%d/%m/%y", "%I:%M:%S %p", "AM", "PM",
         {.date_order = DateOrder::DayMonthYear}},
        {__LINE__, "sv_SE", ",", "\xE2\x80\xAF", "%Y-%m-%d", "%H:%M:%S", "", "",
         {.decimal_separator = ",",
          .grouping_separator = "\xE2\x80\xAF",
          .date_order = DateOrder::YearMonthDay,
          .date_separator = "-",
          .twelve_hour_clock = false}},
        {__LINE__, "fi_FI", ",", " ", "%d.%m.%Y", "%H.%M.%S", "", "",
         {.decimal_separator = ",",
          .grouping_separator = " ",
          .date_order = DateOrder::DayMonthYear,
          .date_separator = ".",
          .time_separator = ".",
          .twelve_hour_clock = false}},
        {__LINE__, "composite %D and %R", ".", "", "%D", "%R", "", "", {.grouping_separator = "", .twelve_hour_clock = false}},
        {__LINE__, "composite %F", ".", ",", "%F", "%T", "", "",
         {.date_order = DateOrder::YearMonthDay, .date_separator = "-", .twelve_hour_clock = false}},
        {__LINE__, "modifiers and flags", ".", ",", "%Ey/%-m/%Od", "%OH:%OM:%OS", "", "",
         {.date_order = DateOrder::YearMonthDay, .twelve_hour_clock = false}},
        {__LINE__, "12 hours, own markers", ".", ",", "%e/%m/%Y", "%l:%M:%S %P", "a.m.", "p.m.",
         {.date_order = DateOrder::DayMonthYear, .am = "a.m.", .pm = "p.m."}},
        {__LINE__, "12 hours, no markers", ".", ",", "%m/%d/%Y", "%I:%M:%S", "", "", LocaleFacts::us()},
        {__LINE__, "unreadable formats", "", ",", "", "", "", "", LocaleFacts::us()},
        {__LINE__, "date without a year", ".", ",", "%d.%m.", "%T", "", "", {.twelve_hour_clock = false}},
    };
    for (const Row& row : rows) {
        // Starts from the US facts for each row, because the two functions below change only what
        // they can read and leave the rest as they find it.
        LocaleFacts facts = LocaleFacts::us();
        platform::detail::apply_numeric_items(row.radix, row.thousands, facts);
        platform::detail::apply_time_items(row.d_fmt, row.t_fmt, row.am, row.pm, facts);
        EXPECT_EQ(facts, row.expected) << "line " << row.line << " (" << row.legend << ")";
    }
}

TEST_F(LocaleFromEnvironment, TheUserLocaleIsKeptUntilRefreshed) {
    SKIP_WITHOUT_GERMAN();
    // The fixture has cleared the variables and refreshed the cache, so the starting point is the
    // US facts whatever the machine is set to.
    ASSERT_EQ(automation::user_locale(), LocaleFacts::us());
    LocaleEnvironment::set("LANG", GERMAN);
    EXPECT_EQ(automation::user_locale(), LocaleFacts::us()) << "read once and kept";
    // Without explicit facts the text functions use the cached user locale, so they too stay with
    // the old forms until the refresh.
    EXPECT_EQ(text_of_single(35.5f), "35.5");

    automation::refresh_user_locale();
    EXPECT_EQ(automation::user_locale(), GERMAN_FACTS);
    EXPECT_EQ(text_of_single(35.5f), "35,5");
    EXPECT_EQ(text_of_date(NOON_PAST), "1.1.2003 12:34:56");
    EXPECT_EQ(parse_locale_number("35,5"), 35.5);
    // The point is now the grouping separator, so "35.5" is refused instead of being read as 35.5
    // or 355.
    EXPECT_EQ(parse_locale_number("35.5"), std::nullopt);
}

TEST_F(LocaleFromEnvironment, TheGlobalLocaleIsNeitherReadNorChanged) {
    SKIP_WITHOUT_GERMAN();
    // A toolkit has switched the global locale to the user's; the facts
    // still follow only the environment, and the global locale stays.
    const std::string before = setlocale(LC_ALL, nullptr);
    // Switches every category for the whole process. An ASSERT is fine here because a failed
    // setlocale changes nothing; the later checks must let the test run on to the line that
    // switches back.
    ASSERT_NE(setlocale(LC_ALL, GERMAN), nullptr);
    LocaleFacts facts = platform::locale_from_environment();
    // The environment is still cleared, so German facts here would mean that the global locale had
    // been read.
    EXPECT_EQ(facts, LocaleFacts::us());
    EXPECT_EQ(text_of_double(0.5, facts), "0.5");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), GERMAN);
    // The name was copied into a string at the start, because a later setlocale call may overwrite
    // the text that an earlier one returned.
    setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace trevanqo::automation
