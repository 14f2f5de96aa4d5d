// The rest of the Linux platform: the GLib timer, the local clock and the
// PlatformServices that hands them out, all bound to the main context of
// the thread that creates them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/glib_main_loop.h"
#include "platform/glib_timer.h"
#include "platform/linux_platform.h"
#include "platform/system_clock.h"
#include "serial_pty.h"

namespace trevanqo::platform {
namespace {

using namespace std::chrono_literals;

// A fresh main context pushed as the thread default for one test, so that
// nothing of it leaks into the global default context.
class SerialGlib : public ::testing::Test {
protected:
    // The initializer runs before the constructor body, so the context exists by the time it is
    // pushed. The fixture owns this reference.
    GMainContext* context = g_main_context_new();
    SerialGlib() { g_main_context_push_thread_default(context); }
    ~SerialGlib() override {
        // Popping must happen on the thread that pushed, and with the same context. The locals of
        // a test body, timers and controls among them, are already destroyed when this runs.
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return iterate_until(context, done, timeout);
    }
};

// --- the clock -------------------------------------------------------------

std::tm local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // Nothing here goes through mktime, so the fields stay as given: a second of 60 is not carried
    // into the next minute. tm_year counts from 1900, which makes 1899 a -1, and tm_mon counts
    // from 0.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Day 0 is 30 December 1899, so 1 January 1900 is day 2, 28 February is 2 + 58 = 60 and 1 March is
// 61. The time of day is the fraction: 12:34:56 is 45296 of 86400 seconds. The leap second
// 23:59:60 would give 86400, the next day's midnight, so it is expected to be held at 86399.
TEST(SerialClock, DatesCountDaysFrom1899December30) {
    struct Row {
        int line;
        std::tm local;
        long days;
        long seconds;
    };
    const Row rows[] = {
        {__LINE__, local_time(1899, 12, 30), 0, 0},
        {__LINE__, local_time(1899, 12, 31), 1, 0},
        {__LINE__, local_time(1900, 1, 1), 2, 0},
        {__LINE__, local_time(1900, 2, 28), 60, 0},
        {__LINE__, local_time(1900, 3, 1), 61, 0},  // 1900 was no leap year
        {__LINE__, local_time(2000, 2, 29, 18), 36585, 64800},
        {__LINE__, local_time(2003, 1, 1, 12, 34, 56), 37622, 45296},
        {__LINE__, local_time(2038, 1, 19, 3, 14, 8), 50424, 11648},
        {__LINE__, local_time(2016, 12, 31, 23, 59, 60), 42735, 86399},  // a leap second
        {__LINE__, local_time(9999, 12, 31, 23, 59, 59), 2958465, 86399},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        EXPECT_EQ(date_of(row.local), static_cast<double>(row.days) + static_cast<double>(row.seconds) / 86400.0);
    }
}

// Gives the time of day in seconds, so a date ending in .25 yields 21600. The result carries the
// rounding of the double, which is why callers compare it with a tolerance.
double seconds_of_day(automation::Date date) { return (date - std::floor(date)) * 86400.0; }

TEST(SerialClock, ReadsLocalTimeToTheWholeSecond) {
    const char* old_tz = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer from getenv. After that
    // old_tz only tells whether TZ was set at all, which keeps an empty value apart from an unset
    // one.
    std::string saved = old_tz ? old_tz : "";
    SystemClock clock;

    ::setenv("TZ", "UTC0", 1);
    // Makes the C library take up the new TZ at once, since not every local time conversion
    // rereads the variable.
    tzset();
    automation::Date utc = clock.now_local();
    ::setenv("TZ", "JST-9", 1);  // nine hours east, no daylight saving
    tzset();
    automation::Date tokyo = clock.now_local();
    // The zone is put back before the first expectation, so later tests in the process run in the
    // original one whatever the checks say.
    if (old_tz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    tzset();

    double seconds = seconds_of_day(utc);
    // Near day 45000 a double steps by about 7e-12 days, or 6e-7 seconds. The tolerance of 1e-4
    // seconds covers that rounding yet still catches a clock that keeps fractions.
    EXPECT_NEAR(seconds, std::round(seconds), 1e-4) << "not a whole second";
    std::time_t now = std::time(nullptr);
    // 25569 is 1 January 1970 in this day count. The two seconds of slack cover the dropped
    // fraction and the time between the two readings.
    EXPECT_NEAR(utc, 25569.0 + static_cast<double>(now) / 86400.0, 2.0 / 86400.0);
    EXPECT_NEAR((tokyo - utc) * 24.0, 9.0, 2.0 / 3600.0);
}

TEST(SerialClock, ASpedUpClockRunsThatManyTimesFaster) {
    SystemClock fast(100);
    automation::Date start = fast.now_local();
    std::this_thread::sleep_for(300ms);
    double elapsed = (fast.now_local() - start) * 86400.0;
    // Sleeping 300 ms at 100 times speed makes at least 30 seconds. One is given away because both
    // readings are cut to whole seconds.
    EXPECT_GE(elapsed, 29.0);
    EXPECT_LT(elapsed, 60.0);  // generous: a slow machine may oversleep
    EXPECT_NEAR(seconds_of_day(fast.now_local()), std::round(seconds_of_day(fast.now_local())), 1e-4);
}

// --- the timer -------------------------------------------------------------

TEST_F(SerialGlib, TheTimerTicksOnTheThreadDefaultContextUntilDestroyed) {
    int ticks = 0;
    auto timer = start_glib_timer(10, [&] { ++ticks; });
    // Running the global default context first shows that the timer is not attached there: 50 ms
    // would be enough for several 10 ms ticks.
    iterate_for(g_main_context_default(), 50ms);
    EXPECT_EQ(ticks, 0) << "ticked on the global default context";
    ASSERT_TRUE(run_until([&] { return ticks >= 3; }));

    timer.reset();
    int at_destruction = ticks;
    iterate_for(context, 60ms);
    EXPECT_EQ(ticks, at_destruction);
}

// The callback resets the pointer that owns its own timer, so the timer is destroyed while its
// tick is still running. The count goes up before the reset, and the callback uses nothing it
// captured afterwards.
TEST_F(SerialGlib, ATimerMayBeDestroyedInsideItsOwnTick) {
    std::unique_ptr<receiver::Timer> timer;
    int ticks = 0;
    timer = start_glib_timer(5, [&] {
        ++ticks;
        timer.reset();
    });
    ASSERT_TRUE(run_until([&] { return ticks == 1; }));
    iterate_for(context, 40ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer, nullptr);
}

// Zero and negative intervals both mean a timer that stays silent, not one that fires on each pass
// of the loop.
TEST_F(SerialGlib, AnIntervalOfZeroNeverTicks) {
    int ticks = 0;
    auto timer = start_glib_timer(0, [&] { ++ticks; });
    auto negative = start_glib_timer(-5, [&] { ++ticks; });
    iterate_for(context, 50ms);
    EXPECT_EQ(ticks, 0);
}

// --- LinuxPlatform ----------------------------------------------------------

TEST_F(SerialGlib, ThePlatformSpeedsUpTimersAndClockAlike) {
    // At 1000 times speed the 15000 ms interval is due every 15 ms, so four ticks take about 60 ms
    // of real time. The sped-up clock must show about 60 seconds for them, less one for
    // whole-second readings. A speedup applied to the timer alone would fail that check.
    LinuxPlatform platform({.time_speedup = 1000, .headless = true});
    int ticks = 0;
    automation::Date start = platform.clock().now_local();
    auto heartbeat = platform.start_timer(15000, [&] { ++ticks; });
    ASSERT_TRUE(run_until([&] { return ticks >= 4; }, 3s)) << "15 s ticks at 1000x did not come within 3 s";
    double elapsed = (platform.clock().now_local() - start) * 86400.0;
    EXPECT_GE(elapsed, 4 * 15.0 - 1.0);
}

// The pseudo-terminal and its mapping are declared before the control, so they outlive it.
TEST_F(SerialGlib, ThePlatformsSerialControlNotifiesOnTheCreatingThreadsContext) {
    testing::Pty pty;
    testing::PortMapping mapping(5, pty.slave_path());
    auto platform = make_linux_platform({.headless = true});
    auto control = platform->create_serial_control();
    std::string received;
    // Appends because the five bytes may arrive over more than one notification.
    control->set_handlers({.OnComm = [&] { received += control->Input(); }, .OnHangup = {}});
    control->CommPort(5);
    control->PortOpen(true);
    pty.write("hello");
    iterate_for(g_main_context_default(), 50ms);
    EXPECT_EQ(received, "") << "notified on the global default context";
    ASSERT_TRUE(run_until([&] { return received == "hello"; }));
}

// The expected GTK support comes from the build through TREVANQO_EXPECT_GTK. Headless must give a
// null view in either kind of build.
TEST(SerialPlatform, TheWindowComesFromGtkWhereBuiltAndNeverWhenHeadless) {
    EXPECT_EQ(LinuxPlatform::has_gtk(), TREVANQO_EXPECT_GTK != 0);
    struct Commands : receiver::WindowCommands {
        void click(receiver::Control) override {}
        void close_request() override {}
        void text_edited(receiver::Control, std::string) override {}
    } commands;
    receiver::WindowState state;
    EXPECT_EQ(LinuxPlatform({.headless = true}).create_window_view(state, commands), nullptr);
}

}  // namespace
}  // namespace trevanqo::platform
