// The sentence observer: one outcome per sentence handed on, after its
// decode, with the input line number and the decoder's reason.
#include <string>
#include <vector>

#include "receiver/sentence_outcome.h"
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

// An outcome with its views copied, as the observer must do to keep it.
struct Seen {
    std::uint64_t line;
    std::string sentence;
    SentenceResult result;
    std::string reason, reason_group;
    bool null_field_only;
    // Read inside the observer, so an event raised only after the outcome would leave this count
    // one lower; that is how the tests see which of the two came first.
    std::size_t events_before;  // events raised when the observer ran
    // Compares member by member, so a member added to Seen takes part in the vector comparison at
    // once, but it shows in a failure message only when operator<< prints it too.
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{line " << s.line << ", " << s.sentence << ", result " << int(s.result) << ", \"" << s.reason
              << "\" / \"" << s.reason_group << "\", null_field_only " << s.null_field_only << ", events "
              << s.events_before << "}";
}

class SentenceOutcomes : public ReceiverFixture {
protected:
    void SetUp() override {
        open_port();
        // Outcomes gather in seen in the order they are reported, until a test clears the vector
        // or sets an observer of its own.
        rx->set_sentence_observer([this](const SentenceOutcome& o) {
            seen.push_back({o.line, std::string(o.sentence), o.result, std::string(o.reason),
                            std::string(o.reason_group), o.null_field_only, recorder.events.size()});
        });
    }
    std::vector<Seen> seen;
};

constexpr auto Decoded = SentenceResult::Decoded;
constexpr auto NotRmc = SentenceResult::NotRmc;
constexpr auto Checksum = SentenceResult::ChecksumRejected;
constexpr auto Failed = SentenceResult::Failed;
constexpr auto OtherTalker = SentenceResult::OtherTalker;

// Lines without "$" and overlong lines are dropped by the framer but still
// count, so the numbers are those of the input's lines.
TEST_F(SentenceOutcomes, EachSentenceOnceWithItsInputLineAfterItsEvent) {
    // One character over the framer's limit. It is cut at 3000 below so that the overlong line
    // spans two deliveries, which needs MAX_LINE to be at least 2999: substr throws when its start
    // lies beyond the end.
    const std::string overlong(SentenceFramer::MAX_LINE + 1, 'x');
    line().deliver("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                   "no sentence here\r\n"
                   "\r\n"
                   "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" +
                   overlong.substr(0, 3000));
    line().deliver(overlong.substr(3000) + "\r\nnoise $GNRMC,123519,V,,,,,,,230394,,*2D\r\n"
                   "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B\r\n"
                   "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394,003.1,W\r\n");
    const std::vector<Seen> want = {
        {1, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", Decoded, "", "", false, 1},
        {4, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", NotRmc, "", "", false, 1},
        {6, "$GNRMC,123519,V,,,,,,,230394,,*2D", OtherTalker, "talker GN", "talker GN", false, 1},
        {7, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", Checksum,
         "checksum 6B, computed 6A", "checksum does not match", false, 1},
        {8, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,,230394,003.1,W", Failed, "field 8 (course) is empty",
         "field 8 (course) is empty", true, 1},
    };
    EXPECT_EQ(seen, want);
    EXPECT_EQ(rx->statistics().null_field_failed, 1u);
    EXPECT_EQ(rx->statistics().failed, 1u);
}

// The line numbers hold when lines wait in the buffer across deliveries:
// a handler that closes the port leaves the rest of the text buffered.
TEST_F(SentenceOutcomes, LineNumbersHoldWhenLinesWaitAcrossAnOverlongLine) {
    recorder.on_new_reading = [&](automation::Ref<GPS_Reading>&) { rx->Disable(); };
    const std::string fix = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    line().deliver(fix + "$GPGGA,1\r\n" + std::string(SentenceFramer::MAX_LINE + 10, 'y'));
    recorder.on_new_reading = nullptr;
    rx->Enable();
    line().deliver("\r\n$GPGGA,2\r\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].line, 1u);
    EXPECT_EQ(seen[1].line, 2u);
    EXPECT_EQ(seen[1].sentence, "$GPGGA,1");
    EXPECT_EQ(seen[2].line, 4u);
    EXPECT_EQ(seen[2].sentence, "$GPGGA,2");
}

// The simulator's sentence comes from no line.
TEST_F(SentenceOutcomes, TheSimulatorsSentenceIsLineZero) {
    rx->Mode(1);
    platform->run_heartbeat(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, 0u);
    EXPECT_EQ(seen[0].sentence, frmGPS::SIMULATOR_SENTENCE);
    EXPECT_EQ(seen[0].result, Decoded);
}

// The flag is true only if accepting null fields would have been enough. An empty speed beside a
// course of "x" stays false, since the course would still fail, as the last row shows. Empty time
// and date together pass with V but not with A, and one of them empty without the other does not
// qualify either.
TEST_F(SentenceOutcomes, NullFieldOnlyWhenTheSettingWouldHaveDecodedIt) {
    struct Row {
        int line;
        bool accept_null_fields;
        std::string_view sentence;
        SentenceResult result;
        std::string_view reason;
        bool null_field_only;
    };
    const Row rows[] = {
        {__LINE__, false, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A", Failed, "field 8 (course) is empty", true},
        {__LINE__, false, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,,180315,,,A", Failed, "field 7 (speed) is empty", true},
        {__LINE__, false, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,x,180315,,,A", Failed, "field 7 (speed) is empty", false},
        {__LINE__, false, "$GPRMC,,V,,,,,,,,,,N", Failed, "fields 1 (time) and 9 (date) are empty", true},
        {__LINE__, false, "$GPRMC,,A,,,,,,,,,,N", Failed, "fields 1 (time) and 9 (date) are empty", false},
        {__LINE__, false, "$GPRMC,,V,,,,,,,180315,,,N", Failed, "field 1 (time) is empty", false},
        {__LINE__, false, "$GPRMC,171926,V,,,,,,,,,,N", Failed, "field 9 (date) is empty", false},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A", Decoded, "", false},
        {__LINE__, true, "$GPRMC,,V,,,,,,,,,,N", Decoded, "", false},
        {__LINE__, true, "$GPRMC,,A,,,,,,,,,,N", Failed, "fields 1 (time) and 9 (date) are empty", false},
        {__LINE__, true, "$GPRMC,171926.00,A,4404.14063,N,12118.85163,W,,x,180315,,,A", Failed, "field 8 (course) is not a number", false},
    };
    // One receiver serves all the rows, so the setting and seen are renewed for each row while the
    // statistics add up over the whole table.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        rx->Accept_Null_Fields(row.accept_null_fields);
        seen.clear();
        line().deliver(std::string(row.sentence) + "\r\n");
        // Must be an ASSERT: the checks below index seen[0], which does not exist if the sentence
        // gave no outcome.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].result, row.result);
        EXPECT_EQ(seen[0].reason, row.reason);
        EXPECT_EQ(seen[0].null_field_only, row.null_field_only);
    }
    // The first, second and fourth rows are the ones with the flag true; failures without it leave
    // this count alone.
    EXPECT_EQ(rx->statistics().null_field_failed, 3u);
}

// The observer is the tool's: what it throws goes no further, and the
// next sentence is still framed and decoded.
TEST_F(SentenceOutcomes, AnObserverThatThrowsStopsNothing) {
    // Replaces the fixture's observer, so seen stays empty here and the proof lies in the events
    // and the statistics. Two sentences in one delivery show that the first throw does not end the
    // loop over the buffered lines.
    rx->set_sentence_observer([](const SentenceOutcome&) { throw std::runtime_error("tool fault"); });
    line().deliver(std::string(SIMULATOR_LINE_OK) + "\r\n" + std::string(SIMULATOR_LINE_OK) + "\r\n");
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(rx->statistics().decoded, 2u);
}

}  // namespace
}  // namespace trevanqo::receiver::testing
