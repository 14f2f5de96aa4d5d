// A receiver on the fake platform, with its events recorded.
#pragma once

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace trevanqo::receiver::testing {

inline constexpr std::string_view SIMULATOR_LINE_OK =  // the simulator text with its true checksum
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71";

class ReceiverFixture : public ::testing::Test {
protected:
    ReceiverFixture() { rx->set_events(&recorder); }

    // Loads the receiver, opens the port and forgets the journal so far.
    void open_port() {
        rx->Enable();
        ASSERT_TRUE(line().open);
        journal.clear();
    }
    ScriptedLine& line() { return platform->line; }
    const std::string& text(Control c) const { return rx->window().text(c); }

    Journal journal;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(journal);
    EventRecorder recorder{journal};
    automation::Ref<frmGPS> rx = frmGPS::create(platform);
};

}  // namespace trevanqo::receiver::testing
