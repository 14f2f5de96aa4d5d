// Resynchronising after a failed checksum: the pure function's rows, and
// the receiver decoding the RMC that a binary "$" would have swallowed.
#include <gtest/gtest.h>

#include "receiver/nmea_checksum.h"
#include "receiver/sentence_resync.h"
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

const std::string RMC = "$GPRMC,120001,A,3000.000,N,01000.000,E,1.0,10.0,010105*28";
const std::string GGA = "$GPGGA,120001,3000.000,N,01000.000,E,1,05,1.0,10.0,M,,M,,*69";

TEST(SentenceResync, RowsOfLines) {
    ASSERT_EQ(check_sentence(RMC), Checksum::Valid);
    ASSERT_EQ(check_sentence(GGA), Checksum::Valid);
    // A UBX frame: sync bytes, class and id, a length, a payload with 0x24.
    const std::string ubx = std::string("\xB5\x62\x01\x07\x04\x00$\x01\x02\x03\x9A\x10", 12);
    struct Row {
        std::string legend, line, expected;
    };
    const Row rows[] = {
        {"a line that passes is left alone", RMC, RMC},
        {"no checksum: left alone, even with a later $", "$GPXYZ,1,$GPABC,2", "$GPXYZ,1,$GPABC,2"},
        {"binary $ before the sentence", ubx + RMC, RMC},
        {"two binary $ before it", "$\x01$\x02" + GGA, GGA},
        {"a sentence cut by the next one", "$GPGSV,3,1,1" + RMC, RMC},
        {"fails, and no later $ passes", "$GPRMC,1,A*00", "$GPRMC,1,A*00"},
        {"fails, and the later $ fails too", "$\x01" + RMC.substr(0, RMC.size() - 1) + "E",
         "$\x01" + RMC.substr(0, RMC.size() - 1) + "E"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(resync_sentence(row.line), row.expected);
    }
    EXPECT_FALSE(later_valid_sentence("$GPRMC,1,A*00", Checksum::Invalid));
    EXPECT_FALSE(later_valid_sentence(RMC, Checksum::Valid));
    // Binary bytes whose checksum happens to pass (0x80 ^ 0xA4 ^ '$' is
    // 0): no address, so the sentence behind them is taken.
    const std::string lucky = std::string("$\x80\xA4", 3) + GGA;
    ASSERT_EQ(check_sentence(lucky), Checksum::Valid);
    EXPECT_EQ(resync_sentence(lucky), GGA);
    EXPECT_EQ(resync_sentence("$PUBX,00,1*3F"), "$PUBX,00,1*3F");
    // A part with line ends inside is no sentence, whatever its checksum gives.
    const std::string twice = RMC + "\n" + RMC + "\n";
    EXPECT_EQ(resync_sentence("$\x01" + twice + GGA), GGA);
}

class ReceiverResync : public ReceiverFixture {
protected:
    void SetUp() override { open_port(); }
};

// The framer keeps a line from its first "$"; the binary byte's "$" would
// make the RMC fail its checksum. The receiver decodes it, and shows it
// without the binary bytes.
TEST_F(ReceiverResync, AnRmcBehindABinaryDollarIsDecoded) {
    line().deliver(std::string("\xB5\x62\x01\x07$\x01\x02", 7) + RMC + "\r\n");
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"NewReading"});
    EXPECT_EQ(text(Control::LastSentence), RMC);
    EXPECT_EQ(rx->statistics().checksum_rejected, 0u);
    line().deliver("$\x01" + RMC.substr(0, RMC.size() - 1) + "E\r\n");
    EXPECT_EQ(rx->statistics().checksum_rejected, 1u);
}

}  // namespace
}  // namespace trevanqo::receiver::testing
