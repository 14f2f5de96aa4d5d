// A long stream like a real receiver's, fed in chunks of random sizes: the
// events, the shown sentences and the counts are the same whatever the
// chunking.
#include <random>

#include "receiver/nmea_checksum.h"
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

// The checksum is the XOR of the characters between "$" and "*", so it is taken over the body
// before both are added. The suffix needs four chars: the star, two hex digits and the terminating
// zero.
std::string with_checksum(const std::string& body) {
    char suffix[4];
    std::snprintf(suffix, sizeof suffix, "*%02X", nmea_xor(body));
    return "$" + body + suffix;
}

// About a minute of a 1 Hz receiver, with the line's usual troubles.
std::string realistic_stream() {
    std::string s;
    // A fixed seed makes the stream identical in every run and for every chunking; it decides only
    // the length of the overlong lines.
    std::mt19937 rng(7);
    for (int second = 0; second < 600; ++second) {
        const int hh = 10 + second / 3600, mm = (second / 60) % 60, ss = second % 60;
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d.00", hh, mm, ss);
        // Every 17th second is unlocked, beginning with 5, 22 and 39. As 17 and 23 share no
        // factor, each kind of trouble below meets each lock state within 391 seconds.
        const bool locked = second % 17 != 5;
        char rmc[160];
        // Second 1 gives GPRMC,100001.00,A,4808.001,N,01132.007,W,1.1,3.1,150324,,,A. The values
        // change from second to second, so a lost, repeated or swapped sentence shows up in the
        // log.
        std::snprintf(rmc, sizeof rmc, "GPRMC,%s,%c,%04d.%03d,N,%05d.%03d,W,%d.%d,%d.%d,150324,,,A", time,
                      locked ? 'A' : 'V', 4807 + second % 3, second % 1000, 1131 + second % 5, (second * 7) % 1000,
                      second % 20, second % 10, (second * 3) % 360, second % 10);
        char gga[160];
        std::snprintf(gga, sizeof gga, "GPGGA,%s,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", time);

        s += with_checksum(gga) + "\r\n";
        s += with_checksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n";
        if (second % 5 == 0) {
            s += with_checksum("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") + "\r\n";
            s += with_checksum("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00") + "\r\n";
        }
        // Each trouble comes once in 23 seconds, which makes 26 times in the 600.
        switch (second % 23) {
            case 3: s += "\xFF\xFE noise\x00\x01 " + with_checksum(rmc) + "\r\n"; break;  // garbage before the $
            case 7: s += "$GPRMC,1234"; s += with_checksum(rmc) + "\r\n"; break;         // interrupted sentence
            case 11: {
                // The checksum is computed before the damage. Index 20 is the second digit of the
                // latitude, so "8" (0x38) becomes "<" (0x3C), and a single changed bit always
                // changes the XOR.
                std::string corrupt = with_checksum(rmc);
                corrupt[20] ^= 0x04;  // a flipped bit on the line
                s += corrupt + "\r\n";
                break;
            }
            case 9: s += with_checksum(std::string(rmc).replace(std::string(rmc).find("150324"), 6, "")) + "\r\n"; break;  // no date
            case 13: s += "\r\n" + with_checksum(rmc) + "\n" + with_checksum(rmc) + "\r\n"; break;  // an LF alone
            case 17: s += "$" + std::string(5000 + rng() % 3000, 'x') + "\r\n" + with_checksum(rmc) + "\r\n"; break;
            case 19: s += with_checksum(std::string(rmc).replace(0, 2, "GN")) + "\r\n"; break;  // another talker
            case 21: s += std::string(rmc) + "\r\n$GPTXT,01,01,02,ANTENNA OK\r\n"; break;         // no $ at all, no checksum
            default: s += with_checksum(rmc) + "\r\n"; break;
        }
    }
    return s;
}

struct Outcome {
    std::vector<std::string> log;  // events with their values, and the shown sentences
    DecodeStatistics statistics;
    std::string last_sentence, last_rmc;
};

// The seed does two jobs: it drives the chunk sizes, and its parity chooses the talkers, even for
// GP only and odd for any. A max_chunk of 0 delivers the whole stream at once.
Outcome run(const std::string& stream, unsigned seed, std::size_t max_chunk) {
    Journal journal;
    auto platform = std::make_shared<FakePlatform>(journal);
    platform->journal_window = false;
    EventRecorder recorder(journal);
    auto rx = frmGPS::create(platform);
    rx->set_events(&recorder);
    rx->Accept_Any_Talker(seed % 2 == 1);
    rx->Enable();

    Outcome out;
    // Nine significant digits tell any two Singles apart, and twelve decimals do the same for the
    // date, whose neighbouring Doubles near 45366 lie about 7e-12 apart. Equal text therefore
    // means equal values.
    recorder.on_new_reading = [&](automation::Ref<GPS_Reading>& p) {
        char line[160];
        std::snprintf(line, sizeof line, "NewReading %.9g %.9g %.9g %.9g %.12f", p->Latitude(), p->Longitude(),
                      p->Speed(), p->Direction(), p->GMT());
        out.log.emplace_back(line);
    };
    // This event carries no reading, so the sentence identifies it.
    recorder.on_unlocked = [&] { out.log.push_back("Unlocked " + rx->Last_NMEA_Sentence()); };

    std::mt19937 rng(seed);
    std::size_t at = 0;
    while (at < stream.size()) {
        // At least one character is taken each time, so the loop always advances. The last chunk
        // may ask for more than is left: substr shortens it, and at then passes the end.
        const std::size_t n = max_chunk == 0 ? stream.size() : 1 + rng() % max_chunk;
        platform->line.deliver(std::string_view(stream).substr(at, n));
        at += n;
        if (rng() % 50 == 0) platform->line.notify();  // a notification with nothing new
    }
    out.statistics = rx->statistics();
    out.last_sentence = rx->window().text(Control::LastSentence);
    out.last_rmc = rx->Last_NMEA_Sentence();
    return out;
}

void expect_same(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.statistics.framed, b.statistics.framed);
    EXPECT_EQ(a.statistics.decoded, b.statistics.decoded);
    EXPECT_EQ(a.statistics.checksum_rejected, b.statistics.checksum_rejected);
    EXPECT_EQ(a.statistics.failed, b.statistics.failed);
    EXPECT_EQ(a.statistics.other_talker, b.statistics.other_talker);
    EXPECT_EQ(a.last_sentence, b.last_sentence);
    EXPECT_EQ(a.last_rmc, b.last_rmc);
}

TEST(ReceiverStream, EventsDoNotDependOnTheChunking) {
    const std::string stream = realistic_stream();
    for (unsigned talkers = 0; talkers < 2; ++talkers) {
        // The delivery in one piece is the standard that every chunked run is held to.
        const Outcome whole = run(stream, talkers, 0);
        SCOPED_TRACE(talkers ? "any talker" : "GP only");
        // The stream's troubles are all there, and they were counted.
        EXPECT_GT(whole.log.size(), 400u);
        EXPECT_GT(whole.statistics.checksum_rejected, 0u);
        EXPECT_GT(whole.statistics.failed, 0u);
        EXPECT_GT(whole.statistics.other_talker, 0u);
        // A size of 1 splits every CR from its LF and every sentence at each character; 4097 and
        // 9000 can hold many sentences, or an overlong line together with its neighbours.
        for (std::size_t max_chunk : {1, 2, 3, 16, 64, 200, 4097, 9000}) {
            SCOPED_TRACE(max_chunk);
            // Doubling keeps the parity that selects the talkers: 16 with any talker gives seed
            // 33, still odd. The seed also changes with the size, so each run cuts the stream
            // differently.
            expect_same(run(stream, 2 * max_chunk + talkers, max_chunk), whole);
        }
    }
}

}  // namespace
}  // namespace trevanqo::receiver::testing
