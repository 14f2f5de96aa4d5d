// The framing step inside the receiver: notifications, bursts, and what
// event handlers may do in the middle of one (close the port, let go of
// the receiver, throw, nest another notification).
#include <stdexcept>

#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

using automation::Ref;
using Names = std::vector<std::string>;

std::string rmc(int second, char status = 'A') {
    char text[96];
    std::snprintf(text, sizeof text, "$GPRMC,1200%02d,%c,3000.000,N,01000.000,E,1.0,10.0,010105", second, status);
    return text;
}
std::string lines(std::initializer_list<std::string> sentences) {
    std::string out;
    for (const std::string& s : sentences) out += s + "\r\n";
    return out;
}

class ReceiverFraming : public ReceiverFixture {
protected:
    void SetUp() override { open_port(); }
};

TEST_F(ReceiverFraming, SentenceInThreeChunksIsDecodedOnceAtTheThird) {
    const std::string s = lines({rmc(1)});
    line().deliver(s.substr(0, 4));
    line().deliver(s.substr(4, 40));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(text(Control::LastSentence), "No Data");
    line().deliver(s.substr(44));
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
    EXPECT_EQ(text(Control::LastSentence), rmc(1));
    line().notify();
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
}

// Every complete line of a notification is framed at once, in order.
TEST_F(ReceiverFraming, BurstIsFramedWhole) {
    line().deliver(lines({rmc(1), "$GPGSV,1,1,00*79", rmc(2, 'V'), rmc(3)}) + "$GPRMC,12");
    EXPECT_EQ(recorder.names(), (Names{"NewReading", "Unlocked", "NewReading"}));
    EXPECT_EQ(entries_starting(journal, "LastSentence="),
              (Journal{"LastSentence=" + rmc(1), "LastSentence=$GPGSV,1,1,00*79", "LastSentence=" + rmc(2, 'V'),
                       "LastSentence=" + rmc(3)}));
    EXPECT_EQ(rx->statistics().framed, 4u);
}

TEST_F(ReceiverFraming, HandlerClosingThePortStopsTheBurstAndTheRestWaits) {
    recorder.on_new_reading = [&](Ref<GPS_Reading>&) {
        if (recorder.events.size() == 1) rx->Disable();
    };
    line().deliver(lines({rmc(1), rmc(2), rmc(3)}));
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
    EXPECT_FALSE(line().open);
    EXPECT_TRUE(rx->window().visible(Control::Button_Enable));

    rx->Enable();
    line().notify();  // the first notification after the reopen frames what waited
    EXPECT_EQ(recorder.names(), (Names{"NewReading", "NewReading", "NewReading"}));
    EXPECT_FLOAT_EQ(recorder.events.back().gmt - recorder.events.front().gmt, 2 / 86400.0);
}

TEST_F(ReceiverFraming, HangUpInsideAHandlerStopsTheBurst) {
    recorder.on_new_reading = [&](Ref<GPS_Reading>&) { line().hang_up(); };
    line().deliver(lines({rmc(1), rmc(2)}));
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
    EXPECT_TRUE(rx->window().visible(Control::Button_Enable));
}

// The component lets go inside its own event: it detaches, then drops the
// last reference. The receiver lives until the notification returns, raises
// nothing more, and then ends: port closed, window and timer gone.
TEST_F(ReceiverFraming, ReleaseInsideAnEventEndsTheReceiverAfterTheNotification) {
    bool alive_inside = false;
    recorder.on_new_reading = [&](Ref<GPS_Reading>&) {
        rx->detach();
        rx.reset();
        alive_inside = line().controls_alive == 1 && platform->views_alive == 1 && platform->timer.running;
    };
    line().deliver(lines({rmc(1), rmc(2), rmc(3)}));
    EXPECT_TRUE(alive_inside);
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
    EXPECT_EQ(line().controls_alive, 0);
    EXPECT_EQ(platform->views_alive, 0);
    EXPECT_FALSE(platform->timer.running);
    EXPECT_EQ(journal.back(), "PortOpen=False");  // closed by the receiver, before its control went
    EXPECT_FALSE(line().open);
    platform->timer.tick();  // nothing left to tick
}

TEST_F(ReceiverFraming, DetachStopsTheBurstAfterTheCurrentLine) {
    recorder.on_new_reading = [&](Ref<GPS_Reading>&) { rx->detach(); };
    line().deliver(lines({rmc(1), rmc(2)}));
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
}

TEST_F(ReceiverFraming, ErrorsNeverEscapeANotification) {
    line().fail_input = true;
    line().deliver(lines({rmc(1)}));  // Input fails: the text stays with the control
    EXPECT_TRUE(recorder.events.empty());
    line().fail_input = false;

    recorder.on_new_reading = [&](Ref<GPS_Reading>&) { throw std::runtime_error("host handler failed"); };
    recorder.on_unlocked = [&] { throw automation::Error::overflow(); };
    EXPECT_NO_THROW(line().deliver(lines({rmc(2), rmc(3, 'V'), rmc(4)})));
    EXPECT_EQ(recorder.names(), (Names{"NewReading", "NewReading", "Unlocked", "NewReading"}));
    EXPECT_TRUE(rx->Locked());
}

// A handler that lets the loop run nests a notification: it finds the
// buffer consistent, and the order of the sentences holds.
TEST_F(ReceiverFraming, NestedNotificationKeepsTheOrder) {
    bool nested = false;
    recorder.on_new_reading = [&](Ref<GPS_Reading>&) {
        if (nested) return;
        nested = true;
        line().deliver(lines({rmc(3)}));
    };
    line().deliver(lines({rmc(1), rmc(2)}));
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(entries_starting(journal, "LastSentence="),
              (Journal{"LastSentence=" + rmc(1), "LastSentence=" + rmc(2), "LastSentence=" + rmc(3)}));
    EXPECT_EQ(rx->Last_NMEA_Sentence(), rmc(3));
}

// The buffer survives a close: a partial line joins the text after the reopen.
TEST_F(ReceiverFraming, PartialLineWaitsAcrossCloseAndReopen) {
    const std::string s = lines({rmc(1)});
    line().deliver(s.substr(0, 20));
    rx->Disable();
    rx->CommPort(2);
    rx->Enable();
    line().deliver(s.substr(20));
    EXPECT_EQ(recorder.names(), Names{"NewReading"});
}

}  // namespace
}  // namespace trevanqo::receiver::testing
