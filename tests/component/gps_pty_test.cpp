// The component over a real pseudo-terminal and the real GLib loop: events
// as a host sees them, with the heartbeat accelerated (test build only) so
// that the no-data watchdog fires within a second.
#include <gtest/gtest.h>

#include <chrono>

#include "component/gps.h"
#include "event_sink.h"
#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"
#include "serial_pty.h"

namespace trevanqo {
namespace {

using namespace automation;
using namespace std::chrono_literals;
using platform::iterate_until;
using platform::testing::PortMapping;
using platform::testing::Pty;
using testing::RecordingSink;

// The sentence with its checksum and line end.
std::string sentence(std::string_view body) {
    unsigned char x = 0;
    for (char c : body.substr(1)) x ^= static_cast<unsigned char>(c);
    static constexpr char hex[] = "0123456789ABCDEF";
    return std::string(body) + "*" + hex[x >> 4] + hex[x & 15] + "\r\n";
}

TEST(GpsOnPseudoTerminal, NewReadingTwiceWithTheSameObjectThenUnlockedThenNoData) {
    Pty pty;
    PortMapping mapping(9, pty.slave_path());
    Ref<GPS> gps = GPS::create(platform::make_linux_platform({.time_speedup = 60, .headless = true}));
    Ref<RecordingSink> sink = make_ref<RecordingSink>();
    gps->Advise(*sink);

    gps->CommPort(std::int16_t{9});
    gps->Enable();
    ASSERT_EQ(gps->Last_Port_Error(), "");

    pty.write(sentence("$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W"));
    ASSERT_TRUE(iterate_until(nullptr, [&] { return sink->received.size() >= 1; }, 5s));
    pty.write(sentence("$GPRMC,123457,A,3544.033,N,07844.867,W,012.3,180.0,010101,009.0,W"));
    ASSERT_TRUE(iterate_until(nullptr, [&] { return sink->received.size() >= 2; }, 5s));
    pty.write(sentence("$GPRMC,123458,V,,,,,,,010101,,"));
    ASSERT_TRUE(iterate_until(nullptr, [&] { return sink->received.size() >= 3; }, 5s));
    // Then silence: more than 60 s of (accelerated) clock, seen at a tick.
    ASSERT_TRUE(iterate_until(nullptr, [&] { return sink->received.size() >= 4; }, 10s));

    EXPECT_EQ(std::vector<DISPID>(sink->received.begin(), sink->received.begin() + 4),
              (std::vector<DISPID>{1, 1, 2, 3}));
    ASSERT_EQ(sink->positions.size(), 2u);
    EXPECT_EQ(sink->positions[0], sink->positions[1]);
    EXPECT_FLOAT_EQ(gps->Latitude(), 35.73388f);
    EXPECT_FALSE(gps->Locked()) << "NoData leaves the lock flag of the last sentence";
    gps->Disable();
}

}  // namespace
}  // namespace trevanqo
