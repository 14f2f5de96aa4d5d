// Receivers sold today, standing still, send a locked $GNRMC with an empty
// course field; before their first fix, an unlocked $GPRMC with empty time
// and date. Fed a second at a time through a real pseudo-terminal into
// Trevanqo.GPS on the Linux serial control and GLib loop, with a manual
// clock and heartbeat so that minutes pass at once: with both receiver
// settings on, the host hears NewReading then Unlocked every second and
// never NoData; with Accept_Null_Fields off, no sentence decodes, so it
// hears nothing but NoData every 15 s after the first minute.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "automation/late_bound.h"
#include "component/gps.h"
#include "event_sink.h"
#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"
#include "receiver/frm_gps.h"
#include "serial_pty.h"

namespace trevanqo {
namespace {

using namespace automation;
using namespace std::chrono_literals;
using platform::testing::PortMapping;
using platform::testing::Pty;
using testing::RecordingSink;

// The Linux serial control (termios over the pty, its GLib fd watch) with
// a clock and a heartbeat that the test moves.
class ManualTimeLinuxPlatform final : public receiver::PlatformServices {
public:
    void advance(int seconds) { clock_.now += seconds / 86400.0; }
    void tick() {
        ASSERT_TRUE(tick_) << "no heartbeat running";
        const std::function<void()> tick = tick_;
        tick();
    }

    std::unique_ptr<receiver::SerialControl> create_serial_control() override {
        return real_.create_serial_control();
    }
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override {
        EXPECT_EQ(interval_ms, 15000);
        tick_ = std::move(tick);
        return std::make_unique<Stopper>(tick_);
    }
    const receiver::Clock& clock() const override { return clock_; }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState&,
                                                             receiver::WindowCommands&) override {
        return nullptr;
    }

private:
    struct ManualClock final : receiver::Clock {
        Date now = 42081.5;  // 2015-03-18 12:00, local
        Date now_local() const override { return now; }
    };
    struct Stopper final : receiver::Timer {
        explicit Stopper(std::function<void()>& tick) : tick_(tick) {}
        ~Stopper() override { tick_ = nullptr; }
        std::function<void()>& tick_;
    };
    platform::LinuxPlatform real_{{.headless = true}};
    ManualClock clock_;
    std::function<void()> tick_;
};

std::string with_checksum(const std::string& body) {
    unsigned char x = 0;
    for (char c : body.substr(1)) x ^= static_cast<unsigned char>(c);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "*%02X\r\n", x);
    return body + suffix;
}

// Standing still at 44 deg 04.14063' N, 121 deg 18.85163' W: speed but no course.
std::string stationary(int second) {
    const int t = 17 * 3600 + 19 * 60 + 26 + second;
    char body[96];
    std::snprintf(body, sizeof body, "$GNRMC,%02d%02d%02d.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A",
                  t / 3600, t / 60 % 60, t % 60);
    return with_checksum(body);
}

constexpr int STATIONARY_SECONDS = 70;
constexpr int NO_FIX_SECONDS = 70;
const std::string NO_FIX = "$GPRMC,,V,,,,,,,,,,N*53\r\n";

struct StreamRun {
    std::vector<std::string> per_second;  // the event names of each second
    receiver::DecodeStatistics statistics;
    float latitude = 0, longitude = 0, speed = 0, direction = 0;
    Date gmt = 0;
    bool locked = false;
};

std::string names_of(const std::vector<DISPID>& ids, std::size_t from) {
    static const char* const NAMES[] = {"?", "NewReading", "Unlocked", "NoData"};
    std::string out;
    for (std::size_t i = from; i < ids.size(); ++i) {
        if (!out.empty()) out += '+';
        out += NAMES[ids[i] <= 3 ? ids[i] : 0];
    }
    return out.empty() ? "-" : out;
}

// One sentence a second, the heartbeat ticking every 15 s as it would.
StreamRun run_stream(bool accept_null_fields) {
    Pty pty;
    PortMapping mapping(9, pty.slave_path());
    auto platform = std::make_shared<ManualTimeLinuxPlatform>();
    Ref<GPS> gps = GPS::create(platform);
    Ref<RecordingSink> sink = make_ref<RecordingSink>();
    gps->Advise(*sink);
    Variant host(Ref<Dispatch>(static_cast<Dispatch*>(gps.get())));
    put_property(host, "Accept_Any_Talker", Variant(true));
    put_property(host, "Accept_Null_Fields", Variant(accept_null_fields));
    put_property(host, "CommPort", Variant(std::int16_t{9}));
    call_method(host, "Enable");
    EXPECT_EQ(gps->Last_Port_Error(), "");

    StreamRun run;
    for (int second = 0; second < STATIONARY_SECONDS + NO_FIX_SECONDS; ++second) {
        const std::size_t before = sink->received.size();
        const std::uint64_t framed = gps->receiver().statistics().framed;
        pty.write(second < STATIONARY_SECONDS ? stationary(second) : NO_FIX);
        // The receiver has handled the sentence once the framing has handed it on.
        EXPECT_TRUE(platform::iterate_until(
            nullptr, [&] { return gps->receiver().statistics().framed == framed + 1; }, 5s))
            << "second " << second;
        platform->advance(1);
        if ((second + 1) % 15 == 0) platform->tick();
        run.per_second.push_back(names_of(sink->received, before));
    }
    run.statistics = gps->receiver().statistics();
    run.latitude = gps->Latitude();
    run.longitude = gps->Longitude();
    run.speed = gps->Speed();
    run.direction = gps->Direction();
    run.gmt = gps->GMT();
    run.locked = gps->Locked();
    gps->Disable();
    return run;
}

TEST(NullFieldsOnPseudoTerminal, BothSettingsGiveNewReadingThenUnlockedEverySecondAndNoNoData) {
    const StreamRun run = run_stream(true);
    std::vector<std::string> want(STATIONARY_SECONDS, "NewReading");
    want.resize(STATIONARY_SECONDS + NO_FIX_SECONDS, "Unlocked");
    EXPECT_EQ(run.per_second, want);
    EXPECT_EQ(run.statistics.decoded, static_cast<std::uint64_t>(STATIONARY_SECONDS + NO_FIX_SECONDS));
    EXPECT_EQ(run.statistics.null_field_failed, 0u);
    // The position and speed of the last fix; the course and the time as
    // they were, since the no-fix sentences carry none.
    EXPECT_FLOAT_EQ(run.latitude, 44.069010f);
    EXPECT_FLOAT_EQ(run.longitude, -121.314194f);
    EXPECT_FLOAT_EQ(run.speed, 0.117f);
    EXPECT_EQ(run.direction, 0.0f);
    const int last_fix = 17 * 3600 + 19 * 60 + 26 + STATIONARY_SECONDS - 1;
    EXPECT_NEAR(run.gmt, 42081.0 + last_fix / 86400.0, 1e-9);
    EXPECT_FALSE(run.locked);
}

TEST(NullFieldsOnPseudoTerminal, WithoutAcceptNullFieldsNothingDecodesAndNoDataFollowsTheMinute) {
    const StreamRun run = run_stream(false);
    std::vector<std::string> want;
    for (int second = 0; second < STATIONARY_SECONDS + NO_FIX_SECONDS; ++second) {
        const int elapsed = second + 1;  // seconds since the load when the tick comes
        want.push_back(elapsed % 15 == 0 && elapsed > 60 ? "NoData" : "-");
    }
    EXPECT_EQ(run.per_second, want);
    EXPECT_EQ(run.statistics.decoded, 0u);
    EXPECT_EQ(run.statistics.null_field_failed, static_cast<std::uint64_t>(STATIONARY_SECONDS + NO_FIX_SECONDS));
    EXPECT_FALSE(run.locked);
}

}  // namespace
}  // namespace trevanqo
