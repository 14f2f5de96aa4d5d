// The user locale as the environment names it: which variable wins, which
// names give the US forms, and what an installed locale (de_DE) gives.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include "automation/value_text.h"
#include "locale_environment.h"

namespace trevanqo::automation {
namespace {

using platform::DateOrder;
using testing::GERMAN;
using testing::LocaleEnvironment;

constexpr Date NOON_PAST = 37622.524259259262;  // 2003-01-01 12:34:56

const LocaleFacts GERMAN_FACTS{.decimal_separator = ",",
                               .grouping_separator = ".",
                               .date_order = DateOrder::DayMonthYear,
                               .date_separator = ".",
                               .time_separator = ":",
                               .twelve_hour_clock = false};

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
    LocaleEnvironment::set("LC_ALL", row.lc_all);
    LocaleEnvironment::set("LC_NUMERIC", row.lc_numeric);
    LocaleEnvironment::set("LC_TIME", row.lc_time);
    LocaleEnvironment::set("LANG", row.lang);
}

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
        EXPECT_EQ(text_of_date(NOON_PAST, facts), "1/1/2003 12:34:56 PM") << "line " << row.line;
    }
}

TEST_F(LocaleFromEnvironment, AnInstalledLocaleGivesItsOwnFacts) {
    SKIP_WITHOUT_GERMAN();
    const char* const de = GERMAN;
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
        EXPECT_EQ(text_of_single(35.5f, facts), row.german_numbers ? "35,5" : "35.5") << "line " << row.line;
        EXPECT_EQ(text_of_date(NOON_PAST, facts), row.german_dates ? "1.1.2003 12:34:56" : "1/1/2003 12:34:56 PM")
            << "line " << row.line;
        if (row.german_numbers && row.german_dates) {
            EXPECT_EQ(facts, GERMAN_FACTS) << "line " << row.line;
        }
    }
}

TEST_F(LocaleFromEnvironment, TheUserLocaleIsKeptUntilRefreshed) {
    SKIP_WITHOUT_GERMAN();
    ASSERT_EQ(platform::user_locale(), LocaleFacts::us());
    LocaleEnvironment::set("LANG", GERMAN);
    EXPECT_EQ(platform::user_locale(), LocaleFacts::us()) << "read once and kept";
    EXPECT_EQ(text_of_single(35.5f), "35.5");

    platform::refresh_user_locale();
    EXPECT_EQ(platform::user_locale(), GERMAN_FACTS);
    EXPECT_EQ(text_of_single(35.5f), "35,5");
    EXPECT_EQ(text_of_date(NOON_PAST), "1.1.2003 12:34:56");
    EXPECT_EQ(parse_locale_number("35,5"), 35.5);
    EXPECT_EQ(parse_locale_number("35.5"), std::nullopt);
}

TEST_F(LocaleFromEnvironment, TheGlobalLocaleIsNeitherReadNorChanged) {
    SKIP_WITHOUT_GERMAN();
    // A toolkit has switched the global locale to the user's; the facts
    // still follow only the environment, and the global locale stays.
    const std::string before = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, GERMAN), nullptr);
    LocaleFacts facts = platform::locale_from_environment();
    EXPECT_EQ(facts, LocaleFacts::us());
    EXPECT_EQ(text_of_double(0.5, facts), "0.5");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), GERMAN);
    setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace trevanqo::automation
