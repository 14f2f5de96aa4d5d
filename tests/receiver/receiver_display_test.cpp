// The monitor window's state: the display procedures' texts, the
// four-decimal form, showing and hiding, close requests and clicks.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "receiver/four_decimal.h"
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

using automation::LocaleFacts;

TEST(FourDecimalForm, RoundsToFourPlacesWithTheLocaleSeparators) {
    // Only the two separators differ from the US facts, so both columns must show the same digits.
    LocaleFacts german = LocaleFacts::us();
    german.decimal_separator = ",";
    german.grouping_separator = ".";
    struct Row {
        int line;
        float value;
        const char* us;
        const char* de;
    };
    // Negative zero loses its sign, but a small negative number that rounds to zero keeps it. The
    // literals stand for the nearest Single: 999.99998f is exactly 1000, which brings in the
    // grouping separator, while 999.99995f lies below the halfway point and stays at 999.9999.
    const Row rows[] = {
        {__LINE__, 0.0f, "0.0000", "0,0000"},
        {__LINE__, -0.0f, "0.0000", "0,0000"},
        {__LINE__, 0.5f, "0.5000", "0,5000"},
        {__LINE__, -0.5f, "-0.5000", "-0,5000"},
        {__LINE__, -0.00001f, "-0.0000", "-0,0000"},
        {__LINE__, 35.733864f, "35.7339", "35,7339"},
        {__LINE__, -78.74778f, "-78.7478", "-78,7478"},
        {__LINE__, 0.00005f, "0.0000", "0,0000"},     // the Single lies just below 0.00005
        {__LINE__, 0.00015f, "0.0002", "0,0002"},     // and this one just above 0.00015
        {__LINE__, 180.0f, "180.0000", "180,0000"},
        {__LINE__, -179.99999f, "-180.0000", "-180,0000"},
        {__LINE__, 999.99995f, "999.9999", "999,9999"},  // 999.99993896...
        {__LINE__, 999.99998f, "1,000.0000", "1.000,0000"},
        {__LINE__, 1234.5f, "1,234.5000", "1.234,5000"},
        {__LINE__, -32767.0f, "-32,767.0000", "-32.767,0000"},
        {__LINE__, 1.0e7f, "10,000,000.0000", "10.000.000,0000"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(four_decimal_text(row.value, LocaleFacts::us()), row.us) << "row at line " << row.line;
        EXPECT_EQ(four_decimal_text(row.value, german), row.de) << "row at line " << row.line;
    }
}

// A Single can lie exactly halfway between two four-place values: every
// n + k/32 with k odd does. Such a tie goes away from zero, as number
// formats round; its neighbours go to the nearer value.
TEST(FourDecimalForm, ExactTiesRoundAwayFromZero) {
    for (int n : {0, 35, 179}) {
        // Odd k only: an even k gives a whole number of ten-thousandths, such as 2 * 312.5 = 625,
        // and no tie.
        for (int k = 1; k < 32; k += 2) {
            const float tie = static_cast<float>(n) + static_cast<float>(k) / 32.0f;
            // Proves the premise first. The product is exact in a double, so a fraction of exactly
            // 0.5 means a true tie.
            ASSERT_EQ(static_cast<double>(tie) * 10000.0 - std::floor(static_cast<double>(tie) * 10000.0), 0.5);
            // For k = 1 this is 3130 / 10 = 313, so the tie 0.03125 must give 0.0313 and its lower
            // neighbour 0.0312. The largest, k = 31, gives 9688, so there is never a carry into n.
            const int up = (k * 3125 + 5) / 10;  // k * 312.5 rounded up
            char want[32];
            std::snprintf(want, sizeof want, "%d.%04d", n, up);
            EXPECT_EQ(four_decimal_text(tie, LocaleFacts::us()), want) << n << " + " << k << "/32";
            EXPECT_EQ(four_decimal_text(-tie, LocaleFacts::us()), std::string("-") + want) << n << " + " << k << "/32";
            std::snprintf(want, sizeof want, "%d.%04d", n, up - 1);
            // The closest Single towards zero is already below the tie and must round down; code
            // that rounds in too little precision would take it for the tie.
            EXPECT_EQ(four_decimal_text(std::nextafter(tie, 0.0f), LocaleFacts::us()), want) << "below " << tie;
            EXPECT_EQ(four_decimal_text(-std::nextafter(tie, 0.0f), LocaleFacts::us()), std::string("-") + want);
            std::snprintf(want, sizeof want, "%d.%04d", n, up);
            EXPECT_EQ(four_decimal_text(std::nextafter(tie, 1000.0f), LocaleFacts::us()), want) << "above " << tie;
        }
    }
    EXPECT_EQ(four_decimal_text(35.03125f, LocaleFacts::us()), "35.0313");  // 35 deg 01.875'
}

// The text forms under US settings.
class Display : public ReceiverFixture {
protected:
    // Runs once, before the first test of this suite. LC_ALL overrides the other locale variables,
    // and it must be set before the refresh for the texts below to come out in the expected form.
    static void SetUpTestSuite() {
        setenv("LC_ALL", "C", 1);
        automation::refresh_user_locale();
    }
    // The expected lists below depend on this order: latitude, longitude, GMT, heading, locked,
    // speed.
    std::vector<std::string> value_labels() const {
        return {text(Control::txtLatitude), text(Control::txtLongitude), text(Control::txtGMT),
                text(Control::txtHeading), text(Control::text_Locked), text(Control::text_speed)};
    }
};

using Texts = std::vector<std::string>;

// The boxes hold placeholder texts until the window is shown, which fills in the default reading.
// That reading counts as locked, and its GMT at midnight shows as a date without a time.
TEST_F(Display, ShowsTheDefaultReadingAfterTheLoad) {
    EXPECT_EQ(text(Control::txtLatitude), "Unknown");
    rx->Show_GUI();
    EXPECT_EQ(value_labels(), (Texts{" 0.0000", "0.0000", "1/1/2003", "0", "Yes", "0"}));
    EXPECT_EQ(text(Control::LastSentence), "No Data");
    EXPECT_EQ(text(Control::label_COM_ID), "COM1:");
    EXPECT_TRUE(rx->window().window_visible());
}

TEST_F(Display, ShowsTheSimulatorReadingAndTheOtherDisplays) {
    open_port();
    // In this mode the heartbeat itself supplies the reading; no sentence has been delivered yet.
    rx->Mode(1);
    platform->run_heartbeat(1);
    EXPECT_EQ(value_labels(), (Texts{" 35.7339", "-78.7478", "1/1/2001 12:34:56 PM", "180", "Yes", "12.3"}));

    // S and E turn both signs around, and the space before the latitude stays in front of the
    // minus.
    line().deliver("$GPRMC,123456,A,3544.032,S,07844.867,E,0.5,359.9,010101\r\n");
    EXPECT_EQ(value_labels(), (Texts{" -35.7339", "78.7478", "1/1/2001 12:34:56 PM", "359.9", "Yes", "0.5"}));

    line().deliver("$GPRMC,123457,V,,,,,,,010101\r\n");
    EXPECT_EQ(value_labels(), (Texts{"Poor Signal", "Poor Signal", "Poor Signal", "Poor Signal", "No", "Poor Signal"}));

    // Back to mode 0 first, since a tick in mode 1 brings a simulator reading. The 75 seconds that
    // follow exceed the minute without data.
    rx->Mode(0);
    platform->run_heartbeat(5);
    EXPECT_EQ(value_labels(), (Texts{"No GPS Data", "No GPS Data", "No GPS Data", "----", "--", "----"}));
}

TEST_F(Display, ShowAndHideChangeNothingTwice) {
    rx->Show_GUI();
    rx->Show_GUI();
    rx->Hide_GUI();
    rx->Hide_GUI();
    EXPECT_EQ(entries_starting(journal, "window"), (Journal{"window shown", "window hidden"}));
}

TEST_F(Display, CloseRequestOnlyHidesAndTheReceiverGoesOn) {
    open_port();
    rx->Show_GUI();
    // Goes through the commands handed to the view, the way a real window reports its close box.
    // The view survives, and the sentence sent next is still decoded.
    platform->commands->close_request();
    EXPECT_FALSE(rx->window().window_visible());
    EXPECT_TRUE(line().open);
    EXPECT_EQ(platform->views_alive, 1);
    line().deliver(std::string(SIMULATOR_LINE_OK) + "\r\n");
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"NewReading"});

    rx->Show_GUI();
    platform->commands->click(Control::Button_HideGUI);
    EXPECT_FALSE(rx->window().window_visible());
    EXPECT_TRUE(line().open);
}

TEST_F(Display, UserEditOfTheSentenceBoxIsKept) {
    rx->Show_GUI();
    platform->commands->text_edited(Control::LastSentence, "typed");
    EXPECT_EQ(text(Control::LastSentence), "typed");
}

TEST(DisplayHeadless, WindowStateIsKeptWithoutAView) {
    Journal journal;
    // Without a view the texts and the visibility live in the window state alone, so showing must
    // fill them just the same.
    auto platform = std::make_shared<FakePlatform>(journal, /*with_view=*/false);
    auto rx = frmGPS::create(platform);
    rx->Show_GUI();
    EXPECT_TRUE(rx->window().window_visible());
    EXPECT_EQ(rx->window().text(Control::label_COM_ID), "COM1:");
    EXPECT_EQ(rx->window().text(Control::text_Locked), "Yes");
    EXPECT_EQ(platform->views_alive, 0);
}

TEST(DisplayRelease, LastReferenceEndsPortWindowAndTimer) {
    Journal journal;
    // The test keeps its own reference to the platform, so the line, the timer and the view count
    // can still be read after the receiver has gone.
    auto platform = std::make_shared<FakePlatform>(journal);
    auto rx = frmGPS::create(platform);
    rx->Enable();
    rx->Show_GUI();
    rx.reset();
    EXPECT_FALSE(platform->line.open);
    EXPECT_EQ(platform->line.controls_alive, 0);
    EXPECT_EQ(platform->views_alive, 0);
    EXPECT_FALSE(platform->timer.running);
    EXPECT_EQ(entries_starting(journal, "control destroyed").size(), 0u);  // closed first
}

}  // namespace
}  // namespace trevanqo::receiver::testing
