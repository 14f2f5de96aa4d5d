// Parse_Sentence through the receiver: what each outcome writes into the
// live reading and the receiver's state, what it shows and what it raises.
#include <cmath>
#include <iomanip>

#include "receiver/calendar.h"
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

using automation::Date;
using automation::Ref;

// A value copy of a reading's six properties, so that a table row can state them all in braces.
// The rows and values_of fill it by position (locked, GMT, latitude, longitude, speed, direction),
// so a reordered member would silently change what every row means.
struct ReadingValues {
    bool locked;
    Date gmt;
    float latitude, longitude, speed, direction;
    friend bool operator==(const ReadingValues&, const ReadingValues&) = default;
};

// For the messages of failed comparisons of readings.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const ReadingValues& v) {
    // Twelve significant digits, because the default six would print 34416.5245 as 34416.5 and
    // hide a difference of hours. The setting stays on the stream, so the floats after it print
    // with the same precision.
    return os << "{locked " << v.locked << ", gmt " << std::setprecision(12) << v.gmt << ", lat " << v.latitude
              << ", lon " << v.longitude << ", speed " << v.speed << ", dir " << v.direction << "}";
}

ReadingValues values_of(const GPS_Reading& r) {
    return {r.Locked(), r.GMT(), r.Latitude(), r.Longitude(), r.Speed(), r.Direction()};
}

// Compares property by property with tolerances instead of the exact ==. The 1e-9 for GMT is in
// days, about 0.09 ms, which absorbs rounding in the day fraction but never a wrong second. The
// floats may differ by four units in the last place. The trace adds both full readings to a
// failure of any single property.
void expect_values(const ReadingValues& got, const ReadingValues& want) {
    SCOPED_TRACE(::testing::Message() << "got " << got << ", want " << want);
    EXPECT_EQ(got.locked, want.locked);
    EXPECT_NEAR(got.gmt, want.gmt, 1e-9);
    EXPECT_FLOAT_EQ(got.latitude, want.latitude);
    EXPECT_FLOAT_EQ(got.longitude, want.longitude);
    EXPECT_FLOAT_EQ(got.speed, want.speed);
    EXPECT_FLOAT_EQ(got.direction, want.direction);
}

class ReceiverDecoding : public ReceiverFixture {
protected:
    // The fixture's constructor has already attached the recorder; opening the port also clears
    // the journal, so a test starts with entries of its own sentences only.
    void SetUp() override { open_port(); }

    // Marks every property of the live reading, so a test sees which the
    // decode wrote.
    void mark_reading(bool locked) {
        // Fetched at each call, since a test runs many sentences through one receiver. The marks
        // 5, 1, 2, 3, 4 match no value that the tables' sentences carry, so a property still
        // holding its mark was not written.
        GPS_Reading& r = *rx->live_reading();
        // A bool has no value to spare as a mark, so the caller picks the one that the sentence
        // should overturn.
        r.Locked(locked);
        r.GMT(5.0);
        r.Latitude(1);
        r.Longitude(2);
        r.Speed(3);
        r.Direction(4);
    }
    // The CR LF completes the line, so the sentence is framed and handled inside this call and a
    // test can check the results right after it.
    void send(std::string_view sentence) { line().deliver(std::string(sentence) + "\r\n"); }
};

// Day 34416 of the automation calendar, which counts from 1899-12-30, plus 45319 seconds as a
// fraction of a day, about 0.5245.
const Date T_1994 = 34416.0 + (12 * 3600 + 35 * 60 + 19) / 86400.0;  // 1994-03-23 12:35:19

// Fields are written one after another as they are parsed: Locked, GMT, latitude, longitude,
// speed, direction. A failure keeps what was already written and leaves the rest, and the
// receiver's own state does not move.
TEST_F(ReceiverDecoding, PartialDecodesLeaveExactlyThePropertiesBeforeTheFailingField) {
    struct Row {
        int line;
        std::string_view sentence;
        bool marked_locked;  // the reading's Locked before, the opposite of what the row writes
        ReadingValues after;
    };
    // The failing field moves rightwards down the table. With no status field nothing is written;
    // with no date, or with 31 February (310294), only Locked is. An empty longitude still leaves
    // the latitude, 48 + 7.038/60 = 48.1173, negative for S. The speed 1e1 fails although it reads
    // as a number with an exponent, and the last course is too large for a Single.
    const Row rows[] = {
        {__LINE__, "$GPRMC,123519", true, {true, 5.0, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4", false, {true, 5.0, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,,V,,,,,,,,", true, {false, 5.0, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310294", false, {true, 5.0, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,abc,N,01131.000,E,022.4,084.4,230394", false, {true, T_1994, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,9999999.0,N,01131.000,E,022.4,084.4,230394", false, {true, T_1994, 1, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,S,,E,022.4,084.4,230394", false, {true, T_1994, -48.1173f, 2, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,W,1e1,084.4,230394", false, {true, T_1994, 48.1173f, -11.516666f, 3, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394", false, {true, T_1994, 48.1173f, 11.516666f, 22.4f, 4}},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,1000000000000000000000000000000000000000,230394", false, {true, T_1994, 48.1173f, 11.516666f, 22.4f, 4}},
    };
    // All rows run through one receiver and one live reading, so each must be marked anew, and the
    // failure count is checked as a growth of one, not as a total.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.sentence);
        mark_reading(row.marked_locked);
        const DecodeStatistics before = rx->statistics();
        journal.clear();
        send(row.sentence);

        expect_values(values_of(*rx->live_reading()), row.after);
        // No state, display or event: only the shown sentence changed.
        EXPECT_EQ(journal, (Journal{"LastSentence=" + std::string(row.sentence)}));
        EXPECT_EQ(rx->Last_NMEA_Sentence(), "");
        // The receiver's Locked is separate from the reading's: most rows set the reading's to
        // true, yet this one stays false because no row decodes to its end.
        EXPECT_FALSE(rx->Locked());
        EXPECT_EQ(rx->statistics().failed, before.failed + 1);
    }
    EXPECT_TRUE(recorder.events.empty());
}

// Accept_Null_Fields changes two cases and only those: a locked fix with
// an empty speed or course, and an unlocked one with empty time and date.
// A row that decodes to the end writes the receiver's state (the sentence,
// Locked, and the data time that the watchdog reads), shows it and raises
// its event; the property of a null field keeps its mark.
TEST_F(ReceiverDecoding, AcceptNullFieldsTakesExactlyItsTwoCases) {
    // 62366 seconds into 2015-03-18, about 0.7218 of a day.
    const Date t_2015 = static_cast<Date>(date_days(2015, 3, 18)) + (17 * 3600 + 19 * 60 + 26) / 86400.0;
    // 4404.14063 is 44 + 4.14063/60 degrees, and 12118.85163 W is -(121 + 18.85163/60).
    const float lat = 44.069010f, lon = -121.314194f;
    struct Row {
        int line;
        bool accept;
        std::string_view sentence;
        bool marked_locked;
        ReadingValues after;
        std::string_view event;  // "" for none
    };
    // Rows with the same sentence and the opposite switch show what the switch alone changes. The
    // time 256199 (hour 25, minute 61) and the date 310215 (31 February) fail even though the
    // sentence is unlocked. The V sentence that ends early fails too: its date field is absent,
    // which is not the same as empty.
    const Row rows[] = {
        {__LINE__, false, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A", false, {true, t_2015, lat, lon, 0.117f, 4}, ""},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A", false, {true, t_2015, lat, lon, 0.117f, 4}, "NewReading"},
        {__LINE__, false, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,12.5,180315,,,A", false, {true, t_2015, lat, lon, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,12.5,180315,,,A", false, {true, t_2015, lat, lon, 3, 12.5f}, "NewReading"},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,,180315,,,A", false, {true, t_2015, lat, lon, 3, 4}, "NewReading"},
        // text that is no number still fails, and so do the other fields
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,abc,12.5,180315,,,A", false, {true, t_2015, lat, lon, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,x1,180315,,,A", false, {true, t_2015, lat, lon, 0.117f, 4}, ""},
        {__LINE__, true, "$GPRMC,171926.00,A,,N,12118.85163,W,0.117,12.5,180315,,,A", false, {true, t_2015, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,,A,,,,,,,,,,N", false, {true, 5.0, 1, 2, 3, 4}, ""},
        // unlocked: empty time and date together leave GMT and raise Unlocked
        {__LINE__, false, "$GPRMC,,V,,,,,,,,,,N", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,,V,,,,,,,,,,N", true, {false, 5.0, 1, 2, 3, 4}, "Unlocked"},
        {__LINE__, true, "$GPRMC,,V,,,,,,,180315,,,N", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,171926,V,,,,,,,,,,N", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,256199,V,,,,,,,180315,,,N", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,171926,V,,,,,,,310215,,,N", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,,V,,,,,,", true, {false, 5.0, 1, 2, 3, 4}, ""},
        {__LINE__, true, "$GPRMC,171926,V,,,,,,,180315,,,N", true, {false, t_2015, 1, 2, 3, 4}, "Unlocked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.sentence);
        rx->Accept_Null_Fields(row.accept);
        mark_reading(row.marked_locked);
        platform->clock_.advance(61);  // the last data time, if any, is over a minute old
        // The receiver keeps the state of the last row that succeeded. The third row, for example,
        // must leave the second row's sentence and its Locked of true, so the expected values are
        // taken just before sending.
        const std::string sentence_before = rx->Last_NMEA_Sentence();
        const bool locked_before = rx->Locked();
        recorder.events.clear();
        journal.clear();
        send(row.sentence);

        expect_values(values_of(*rx->live_reading()), row.after);
        // A failed row may follow a tick that raised NoData. Even then it raises nothing, so a
        // failed RMC sentence does not end the no-data display.
        if (row.event.empty()) {
            EXPECT_TRUE(recorder.events.empty());
            EXPECT_EQ(journal, (Journal{"LastSentence=" + std::string(row.sentence)}));
            EXPECT_EQ(rx->Last_NMEA_Sentence(), sentence_before);
            EXPECT_EQ(rx->Locked(), locked_before);
        } else {
            EXPECT_EQ(recorder.names(), std::vector<std::string>{std::string(row.event)});
            // The event's entry comes last, after the display entries of the same sentence.
            EXPECT_EQ(journal.back(), row.event);
            EXPECT_EQ(rx->Last_NMEA_Sentence(), row.sentence);
            EXPECT_EQ(rx->Locked(), row.event == "NewReading");
            EXPECT_EQ(text(Control::text_Locked), row.event == "NewReading" ? "Yes" : "No");
        }
        // A tick at once: NoData unless the decode wrote the data time.
        recorder.events.clear();
        // Zero seconds per tick keeps the clock still. A data time written by this row has age
        // zero and the tick stays silent; otherwise the last one is at least 61 seconds old and
        // NoData comes, again for each failed row.
        platform->run_heartbeat(1, 0);
        EXPECT_EQ(recorder.names(), row.event.empty() ? std::vector<std::string>{"NoData"} : std::vector<std::string>{});
    }
}

TEST_F(ReceiverDecoding, LockedSentencePublishesStateDisplayThenEvent) {
    const std::string sentence = "$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W";
    // Without this flag the checks in the handler would pass unnoticed if the event never came.
    bool checked_inside = false;
    recorder.on_new_reading = [&](Ref<GPS_Reading>& position) {
        // The handler already finds the receiver's state and the display updated.
        EXPECT_TRUE(rx->Locked());
        EXPECT_EQ(rx->Last_NMEA_Sentence(), sentence);
        EXPECT_EQ(text(Control::text_Locked), "Yes");
        EXPECT_EQ(position.get(), rx->live_reading().get());
        checked_inside = true;
    };
    send(sentence);
    EXPECT_TRUE(checked_inside);
    // The prefix "t" picks the six value boxes and leaves out the LastSentence and event entries.
    // Latitude has a leading space and longitude has none. The GMT text is taken from the window
    // itself, because its form depends on the locale.
    EXPECT_EQ(entries_starting(journal, "t"), (Journal{"txtLatitude= -48.1173", "txtLongitude=-11.5167",
                                                       "txtGMT=" + text(Control::txtGMT), "txtHeading=84.4",
                                                       "text_Locked=Yes", "text_speed=22.4"}));
    // The sentence is shown before it is decoded, and the event follows all display changes.
    EXPECT_EQ(journal.front(), "LastSentence=" + sentence);
    EXPECT_EQ(journal.back(), "NewReading");
    const RecordedEvent& e = recorder.events.at(0);
    EXPECT_FLOAT_EQ(e.latitude, -48.1173f);
    EXPECT_FLOAT_EQ(e.longitude, -11.516666f);
    EXPECT_NEAR(e.gmt, T_1994, 1e-9);
    EXPECT_TRUE(e.locked);
}

TEST_F(ReceiverDecoding, TwoLockedSentencesCarryTheSameObjectUpdatedInPlace) {
    send("$GPRMC,120000,A,3000.000,N,01000.000,E,1.0,10.0,010105");
    send("$GPRMC,120001,A,3100.000,N,01100.000,E,2.0,20.0,010105");
    ASSERT_EQ(recorder.names(), (std::vector<std::string>{"NewReading", "NewReading"}));
    EXPECT_EQ(recorder.events[0].position, recorder.events[1].position);
    // Still 30 although the shared object now holds 31: the recorder copies the values when the
    // event arrives. Reading through the stored pointer would show the second sentence for both
    // events.
    EXPECT_FLOAT_EQ(recorder.events[0].latitude, 30.0f);
    EXPECT_FLOAT_EQ(recorder.events[1].latitude, 31.0f);
    EXPECT_FLOAT_EQ(rx->live_reading()->Direction(), 20.0f);
}

TEST_F(ReceiverDecoding, UnlockedSentenceWritesOnlyLockedAndTimeAndRepeatsItsEvent) {
    send("$GPRMC,120000,A,3000.000,N,01000.000,E,1.0,10.0,010105");
    const Date locked_gmt = rx->live_reading()->GMT();
    send("$GPRMC,120500,V,,,,,,,010105,,");
    send("$GPRMC,120501,V,,,,,,,010105,,");
    // Unlocked comes for each unlocked sentence, not only when the lock is lost.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"NewReading", "Unlocked", "Unlocked"}));
    const GPS_Reading& r = *rx->live_reading();
    EXPECT_FALSE(r.Locked());
    // From 12:00:00 to 12:05:01 is 301 seconds. The position and speed below stay those of the
    // last fix, while the window says "Poor Signal".
    EXPECT_NEAR(r.GMT() - locked_gmt, 301 / 86400.0, 1e-9);
    EXPECT_FLOAT_EQ(r.Latitude(), 30.0f);
    EXPECT_FLOAT_EQ(r.Speed(), 1.0f);
    EXPECT_FALSE(rx->Locked());
    EXPECT_EQ(rx->Last_NMEA_Sentence(), "$GPRMC,120501,V,,,,,,,010105,,");
    EXPECT_EQ(text(Control::text_Locked), "No");
    EXPECT_EQ(text(Control::txtLatitude), "Poor Signal");
}

// Only the no-data display makes another sentence count: once.
TEST_F(ReceiverDecoding, AnotherSentenceLeavesTheNoDataDisplayOnce) {
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    send(gga);
    EXPECT_TRUE(recorder.events.empty());
    // Five ticks of 15 seconds make 75, and only the last lies past the minute, hence a single
    // NoData.
    platform->run_heartbeat(5);
    ASSERT_EQ(recorder.names(), (std::vector<std::string>{"NoData"}));
    ASSERT_EQ(text(Control::text_Locked), "--");

    send("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*7F");  // checksum wrong: noise
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"NoData"}));
    EXPECT_EQ(text(Control::text_Locked), "--");
    send("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B");  // corrupted RMC: not decoded
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"NoData"}));

    // The first one replaces "--" with "No" and raises Unlocked; the second finds the no-data
    // display gone and raises nothing.
    send(gga);
    send(gga);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"NoData", "Unlocked"}));
    EXPECT_EQ(text(Control::text_Locked), "No");
    EXPECT_FALSE(rx->Locked());
    EXPECT_EQ(rx->statistics().checksum_rejected, 2u);
}

TEST_F(ReceiverDecoding, OtherTalkersAreDecodedOnlyWhenAccepted) {
    const std::string gn = "$GNRMC,120000,A,3000.000,N,01000.000,E,1.0,10.0,010105";
    send(gn);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(text(Control::LastSentence), gn);
    EXPECT_EQ(rx->Last_NMEA_Sentence(), "");

    rx->Accept_Any_Talker(true);
    send(gn);
    send("$GPRMC,120001,V,,,,,,,010105");
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"NewReading", "Unlocked"}));
    // The GN sentence counts as another talker both times, accepted or not. Decoded are its second
    // sending and the unlocked GP sentence; framed are all three.
    const DecodeStatistics& s = rx->statistics();
    EXPECT_EQ(s.other_talker, 2u);
    EXPECT_EQ(s.decoded, 2u);
    EXPECT_EQ(s.framed, 3u);
}

TEST_F(ReceiverDecoding, AcceptAnyTalkerSurvivesTheLoad) {
    Journal other_journal;
    // A new receiver is needed because SetUp has already loaded the fixture's, and the switch must
    // be set before the load. The journal is declared first since the platform holds a reference
    // to it.
    auto fresh = frmGPS::create(std::make_shared<FakePlatform>(other_journal));
    fresh->Accept_Any_Talker(true);
    fresh->Enable();
    EXPECT_TRUE(fresh->Accept_Any_Talker());
}

// Position is by reference: a handler can replace or empty the live reading.
TEST_F(ReceiverDecoding, HandlerMayReplaceOrEmptyTheLiveReading) {
    const Ref<GPS_Reading> mine = GPS_Reading::create();
    // Assigning through the parameter swaps the receiver's own reference, so the next sentence is
    // decoded into this object.
    recorder.on_new_reading = [&](Ref<GPS_Reading>& position) { position = mine; };
    send("$GPRMC,120000,A,3000.000,N,01000.000,E,1.0,10.0,010105");
    EXPECT_EQ(rx->live_reading().get(), mine.get());
    send("$GPRMC,120001,A,3100.000,N,01000.000,E,1.0,10.0,010105");
    EXPECT_FLOAT_EQ(mine->Latitude(), 31.0f);

    recorder.on_new_reading = [&](Ref<GPS_Reading>& position) { position.reset(); };
    send("$GPRMC,120002,A,3200.000,N,01000.000,E,1.0,10.0,010105");
    const Ref<GPS_Reading> renewed = rx->live_reading();
    ASSERT_TRUE(renewed);
    // The test still holds the replaced reading, so its address cannot be reused and the
    // comparison proves a new object. That one has default values, with nothing of the 32 degrees
    // just decoded.
    EXPECT_NE(renewed.get(), mine.get());
    EXPECT_FLOAT_EQ(renewed->Latitude(), 0.0f);
    EXPECT_EQ(renewed->GMT(), GPS_Reading::DEFAULT_GMT);
}

// The serial line's bytes are Latin-1; the receiver's Strings are UTF-8.
TEST_F(ReceiverDecoding, Latin1BytesBecomeUtf8WhereASentenceBecomesText) {
    // Each byte from 80 to FF becomes two: E9 turns into C3 A9, FF into C3 BF. This sentence
    // reaches only the window's box; the decoded RMC below is needed to check Last_NMEA_Sentence.
    send("$GPTXT,01,01,02,caf\xE9\xFF");
    EXPECT_EQ(text(Control::LastSentence), "$GPTXT,01,01,02,caf\xC3\xA9\xC3\xBF");
    send("$GPRMC,120000,V,,,,,,,010105,,\xB0");
    EXPECT_EQ(rx->Last_NMEA_Sentence(), "$GPRMC,120000,V,,,,,,,010105,,\xC2\xB0");
}

}  // namespace
}  // namespace trevanqo::receiver::testing
