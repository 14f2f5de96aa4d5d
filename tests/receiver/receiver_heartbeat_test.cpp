// The heartbeat: the no-data watchdog's timeline and the simulator.
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

using Names = std::vector<std::string>;

class Heartbeat : public ReceiverFixture {
protected:
    void SetUp() override { open_port(); }

    // The events of each of `n` ticks, `seconds` apart, as one string each.
    std::vector<std::string> ticks(int n, int seconds = 15) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            const std::size_t before = recorder.events.size();
            platform->run_heartbeat(1, seconds);
            std::string events;
            for (std::size_t e = before; e < recorder.events.size(); ++e) events += recorder.events[e].name;
            out.push_back(events.empty() ? "-" : events);
        }
        return out;
    }
};

TEST_F(Heartbeat, TimerRunsEvery15SecondsFromTheLoad) {
    EXPECT_EQ(platform->timer.interval_ms, 15000);
    EXPECT_EQ(platform->timer.started, 1);
}

TEST_F(Heartbeat, FirstNoDataAt75SecondsThenAtEveryTick) {
    EXPECT_EQ(ticks(7), (Names{"-", "-", "-", "-", "NoData", "NoData", "NoData"}));
    EXPECT_EQ(text(Control::text_Locked), "--");
    EXPECT_EQ(text(Control::txtLatitude), "No GPS Data");
}

TEST_F(Heartbeat, FirstNoDataAt60SecondsWhen61SecondsHavePassed) {
    EXPECT_EQ(ticks(3), (Names{"-", "-", "-"}));
    EXPECT_EQ(ticks(2, 16), (Names{"NoData", "NoData"}));  // 61 s by the fourth tick
}

// Only a decoded RMC sentence, locked or not, feeds the watchdog.
TEST_F(Heartbeat, DecodedRmcSentencesFeedTheWatchdogOthersDoNot) {
    ticks(4);
    line().deliver("$GPRMC,120000,V,,,,,,,010105\r\n");  // unlocked, decoded
    EXPECT_EQ(ticks(5), (Names{"-", "-", "-", "-", "NoData"}));
    line().deliver("$GPRMC,120000,V,,,,,,,,\r\n");  // its date fails: not decoded
    line().deliver("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    EXPECT_EQ(recorder.names(), (Names{"Unlocked", "NoData", "Unlocked"}));
    EXPECT_EQ(ticks(1), Names{"NoData"});
}

TEST_F(Heartbeat, NoDataChangesNeitherLockedNorTheReading) {
    line().deliver(std::string(SIMULATOR_LINE_OK) + "\r\n");
    ticks(5);
    EXPECT_EQ(recorder.names(), (Names{"NewReading", "NoData"}));
    EXPECT_TRUE(rx->Locked());
    EXPECT_TRUE(rx->live_reading()->Locked());
    EXPECT_FLOAT_EQ(rx->live_reading()->Latitude(), 35.733864f);
}

// A clock set back gives a negative difference: NoData waits until the
// clock has passed the last data time again by more than a minute.
TEST_F(Heartbeat, ClockSetBackDelaysNoData) {
    platform->clock_.advance(-3600);
    EXPECT_EQ(ticks(240), std::vector<std::string>(240, "-"));  // back to the load time
    EXPECT_EQ(ticks(5), (Names{"-", "-", "-", "-", "NoData"}));
}

TEST_F(Heartbeat, SimulatorModeFeedsItsSentenceAtEveryTick) {
    rx->Mode(1);
    journal.clear();
    EXPECT_EQ(ticks(6), std::vector<std::string>(6, "NewReading"));
    const RecordedEvent& e = recorder.events.back();
    EXPECT_EQ(static_cast<double>(e.latitude), 35.733863830566406);
    EXPECT_EQ(static_cast<double>(e.longitude), -78.7477798461914);
    EXPECT_EQ(static_cast<double>(e.speed), 12.300000190734863);
    EXPECT_EQ(e.direction, 180.0f);
    EXPECT_NEAR(e.gmt, 36892.524259259259, 1e-10);
    EXPECT_TRUE(e.locked);
    EXPECT_EQ(rx->Last_NMEA_Sentence(), frmGPS::SIMULATOR_SENTENCE);  // its wrong "*7B" does not matter here
    EXPECT_EQ(text(Control::LastSentence), "No Data");                // the framing alone writes it
    EXPECT_EQ(rx->statistics().checksum_rejected, 0u);

    rx->Mode(0);  // the watchdog counts from the last simulated tick
    EXPECT_EQ(ticks(5), (Names{"-", "-", "-", "-", "NoData"}));
}

TEST_F(Heartbeat, AnyModeButOneIsNormal) {
    rx->Mode(2);
    EXPECT_EQ(ticks(5), (Names{"-", "-", "-", "-", "NoData"}));
    rx->Mode(-1);
    EXPECT_EQ(ticks(1), Names{"NoData"});
}

// The same sentence sent over the line is noise: its checksum is 71.
TEST_F(Heartbeat, SimulatorTextOverTheLineIsRejectedForItsChecksum) {
    line().deliver(std::string(frmGPS::SIMULATOR_SENTENCE) + "\r\n");
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(text(Control::LastSentence), frmGPS::SIMULATOR_SENTENCE);
    EXPECT_EQ(rx->statistics().checksum_rejected, 1u);
}

TEST(HeartbeatBeforeLoad, NoTicksAndModeIsResetByTheLoad) {
    Journal journal;
    auto platform = std::make_shared<FakePlatform>(journal);
    EventRecorder recorder(journal);
    auto rx = frmGPS::create(platform);
    rx->set_events(&recorder);
    rx->Mode(1);
    EXPECT_EQ(rx->live_reading()->Latitude(), 0.0f);
    EXPECT_EQ(rx->Last_NMEA_Sentence(), "");
    EXPECT_FALSE(rx->Locked());
    EXPECT_FALSE(rx->loaded());
    EXPECT_EQ(platform->timer.started, 0);
    EXPECT_EQ(platform->line.controls_created, 0);
    EXPECT_EQ(platform->views_alive, 0);

    rx->Enable();
    EXPECT_EQ(rx->Mode(), 0);
    platform->run_heartbeat(1);
    EXPECT_TRUE(recorder.events.empty());
    rx->Mode(1);
    platform->run_heartbeat(1);
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
}

}  // namespace
}  // namespace trevanqo::receiver::testing
