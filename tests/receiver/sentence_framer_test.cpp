// The framer's policy, row by row: {legend, chunks, sentences handed on}.
#include "receiver/sentence_framer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "receiver/nmea_checksum.h"
#include "receiver/rmc_decoder.h"

namespace trevanqo::receiver {
namespace {

using Lines = std::vector<std::string>;

// Feeds the chunks one by one, taking out every sentence after each.
Lines frame(const std::vector<std::string>& chunks, SentenceFramer& framer) {
    // The framer hands out a std::optional<std::string_view>; out stores each sentence as its own
    // std::string, so the collected lines don't depend on the framer's buffer when the next chunk
    // is appended.
    Lines out;
    for (const std::string& chunk : chunks) {
        framer.append(chunk);
        while (auto s = framer.next_sentence()) out.emplace_back(*s);
    }
    return out;
}

std::string of(std::size_t n, char c) { return std::string(n, c); }

// One row of the policy table. line holds the row's __LINE__, so a failure message points at the
// row itself and not at the loop that runs the table.
struct FramingRow {
    int line;
    const char* legend;
    std::vector<std::string> chunks;
    Lines sentences;
    // Characters the framer still holds once the last sentence is taken out. Rows whose input ends
    // at a CR LF leave it out and so expect 0; "partial line waits" expects 10, the length of
    // "$GPGSV,3,1".
    std::size_t left_buffered = 0;
};

const std::string GGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
const std::string RMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

TEST(SentenceFramer, FramesByTheRowsOfItsPolicy) {
    // The "$" counts toward the bound, hence MAX_LINE - 1 characters after it: 1 + 4095 = 4096.
    // The CR LF does not count.
    const std::string at_bound = '$' + of(SentenceFramer::MAX_LINE - 1, 'x');  // 4096 characters
    const std::string over = at_bound + "y";                                 // 4097
    // Strings with a NUL inside are built with an explicit length, since a plain literal would
    // stop at the NUL. In the row with noise in front, the sentence itself has 201 characters, but
    // 4000 + 201 = 4201 passes the bound, so the line goes. The LF-only row leaves two sentences
    // of 68 characters and their LFs: 2 * 68 + 2 = 138.
    const FramingRow rows[] = {
        {__LINE__, "one line", {RMC + "\r\n"}, {RMC}},
        {__LINE__, "three chunks", {RMC.substr(0, 4), RMC.substr(4, 50), RMC.substr(54) + "\r\n"}, {RMC}},
        {__LINE__, "several lines in one chunk", {RMC + "\r\n" + GGA + "\r\n" + RMC + "\r\n"}, {RMC, GGA, RMC}},
        {__LINE__, "CR LF split across chunks", {RMC + "\r", "\n"}, {RMC}},
        {__LINE__, "noise before the $", {"\x07#garbage" + GGA + "\r\n"}, {GGA}},
        {__LINE__, "line without $ dropped", {"noise only\r\n\r\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "two sentences run together", {GGA + RMC + "\r\n"}, {GGA + RMC}},
        {__LINE__, "LF alone is no line end", {RMC + "\n" + RMC + "\n"}, {}, 2 * RMC.size() + 2},
        {__LINE__, "CR alone stays in the line", {"$A\rB\r\n"}, {"$A\rB"}},
        {__LINE__, "LF CR is no line end", {"$A\n\r$B\r\n"}, {"$A\n\r$B"}},
        {__LINE__, "partial line waits", {RMC + "\r\n$GPGSV,3,1"}, {RMC}, 10},
        {__LINE__, "NUL and high bytes pass", {std::string("$P\0\xE9\xFF", 5) + "\r\n"}, {std::string("$P\0\xE9\xFF", 5)}},
        {__LINE__, "4096 characters kept", {at_bound + "\r\n"}, {at_bound}},
        {__LINE__, "4096 characters, CR LF apart", {at_bound + "\r", "\n" + RMC + "\r\n"}, {at_bound, RMC}},
        {__LINE__, "4097 in one chunk dropped", {over + "\r\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "4097 in two chunks dropped", {over.substr(0, 3000), over.substr(3000) + "\r\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "4097 then its CR LF alone", {over, "\r\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "overlong, CR and LF apart", {over + "\r", "\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "overlong line ending in CR: not an end", {over + "\r", "z\r\n" + RMC + "\r\n"}, {RMC}},
        {__LINE__, "overlong noise without $", {of(10000, 'n'), of(10000, 'n') + "\r\n" + GGA + "\r\n"}, {GGA}},
        {__LINE__, "noise in front counts toward the bound", {of(4000, 'n') + "$" + of(200, 'x') + "\r\n" + GGA + "\r\n"}, {GGA}},
        {__LINE__, "lines before an overlong tail still framed", {RMC + "\r\n" + over, "\r\n" + GGA + "\r\n"}, {RMC, GGA}},
    };
    for (const FramingRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.legend);
        // A fresh framer for each row, because some rows end with an unfinished line that would
        // otherwise run into the next row's input.
        SentenceFramer framer;
        EXPECT_EQ(frame(row.chunks, framer), row.sentences);
        EXPECT_EQ(framer.buffered(), row.left_buffered);
    }
}

// However an overlong line arrives, byte by byte included, it is dropped
// whole, and memory stays within the bound while it arrives.
TEST(SentenceFramer, DropsAnOverlongLineWhateverItsChunking) {
    // The middle line is 9001 characters long with its "$", more than twice the bound, and stands
    // between two good lines that must both come out.
    const std::string stream = RMC + "\r\n$" + of(9000, 'x') + "\r\n" + GGA + "\r\n";
    // Sizes of 1, 2 and 7 make the line pass the bound in small steps, 4096 is the bound itself,
    // and 5000 passes it within a single append.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, std::size_t{5000}}) {
        SCOPED_TRACE(chunk);
        SentenceFramer framer;
        Lines out;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            framer.append(std::string_view(stream).substr(at, chunk));
            // Measured before the sentences are taken out, so the chunk just appended is allowed
            // on top of what was kept: a full line plus one character, which may be the CR of a
            // line end whose LF is yet to come. With chunks of 7 the limit is 4096 + 1 + 7 = 4104.
            EXPECT_LE(framer.buffered(), SentenceFramer::MAX_LINE + 1 + chunk);
            while (auto s = framer.next_sentence()) out.emplace_back(*s);
        }
        EXPECT_EQ(out, (Lines{RMC, GGA}));
        // Counted once for the line, not once for each chunk of it.
        EXPECT_EQ(framer.overlong_lines(), 1u);
    }
}

// A sentence's line number counts every line before it, dropped ones too
// (empty, without "$", overlong, LF-only runs within a line), whatever the
// chunking: it is one more than the CR LFs of the stream before its line.
TEST(SentenceFramer, LineNumbersCountEveryLineWhateverTheChunking) {
    // By its CR LFs the stream has these lines: 1 $S1, 2 empty, 3 without "$", 4 $S2 with $S3
    // behind a lone LF, 5 and 6 overlong, 7 $S4, 8 overlong and ending in an extra CR, 9 empty, 10
    // $S5. $S6 has no line end and is never handed on.
    const std::string stream = "$S1\r\n\r\nno dollar\r\n$S2 noise\n$S3 lf only\n\r\n$" + of(5000, 'x') + "\r\n" +
                               of(9000, 'n') + "\r\n$S4\r\n$" + of(4100, 'y') + "\r\r\n\r\n$S5\r\n$S6 waits";
    const auto expected_line = [&](const std::string& sentence) {
        const std::size_t at = stream.find(sentence);
        std::uint64_t line_ends = 0;
        for (std::size_t p = stream.find("\r\n"); p < at; p = stream.find("\r\n", p + 2)) ++line_ends;
        return line_ends + 1;
    };
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4097}, stream.size()}) {
        SCOPED_TRACE(chunk);
        SentenceFramer framer;
        // Zero means that no sentence has been handed on yet; the lines themselves count from 1.
        EXPECT_EQ(framer.line_number(), 0u);
        Lines out;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            framer.append(std::string_view(stream).substr(at, chunk));
            while (auto s = framer.next_sentence()) {
                out.emplace_back(*s);
                // Asked right after next_sentence(), while the number still belongs to the
                // sentence just taken.
                EXPECT_EQ(framer.line_number(), expected_line(out.back())) << out.back();
            }
        }
        EXPECT_EQ(out, (Lines{"$S1", "$S2 noise\n$S3 lf only\n", "$S4", "$S5"}));
        EXPECT_EQ(framer.line_number(), 10u);  // $S5
    }
}

TEST(SentenceFramer, LinesEndedByLfAloneNeverGrowMemory) {
    SentenceFramer framer;
    // About 69000 characters go in with no next_sentence() in between, so append() has to keep the
    // bound by itself.
    for (int i = 0; i < 1000; ++i) framer.append(RMC + "\n");
    EXPECT_LE(framer.buffered(), SentenceFramer::MAX_LINE + 1);
    EXPECT_FALSE(framer.next_sentence());
    framer.append("\r\n" + GGA + "\r\n");  // the run ends at a CR LF; framing resumes after it
    EXPECT_EQ(framer.next_sentence(), std::optional<std::string_view>(GGA));
}

// Random bytes rich in the characters that matter ("$", ",", "*", CR, LF,
// digits): every sentence handed on starts with "$", holds no CR LF and
// keeps the bound, memory stays bounded, and the decoder takes whatever
// comes (run under the sanitizers, this is the fuzzing of both).
TEST(SentenceFramer, RandomBytesKeepThePolicy) {
    // The seed is fixed and the standard defines the output of mt19937, so a failing round can be
    // repeated.
    std::mt19937 rng(2024);
    // A character listed more often is drawn more often. sizeof RICH - 1 drops the closing NUL but
    // keeps the one written inside, which a length taken by strlen would cut at.
    constexpr char RICH[] = "$$,,,**\r\r\n\nGPRMCA0123456789.-+SWNE\0\xFF ";
    const std::string alphabet(RICH, sizeof RICH - 1);
    SentenceFramer framer;
    std::size_t handed_on = 0;
    for (int round = 0; round < 2000; ++round) {
        // Chunks have 0 to 299 characters, and up to 8999 in every hundredth round, enough to pass
        // the bound in one append.
        std::string chunk(rng() % (round % 100 == 0 ? 9000 : 300), ' ');
        for (char& c : chunk) c = alphabet[rng() % alphabet.size()];
        // Purely random bytes would hardly ever form a sentence's opening; this one takes the
        // decoder past the address and into the fields.
        if (round % 7 == 0) chunk = "$GPRMC,123519,A,4807.0," + chunk;
        framer.append(chunk);
        EXPECT_LE(framer.buffered(), SentenceFramer::MAX_LINE + 1 + chunk.size());
        while (const auto s = framer.next_sentence()) {
            ++handed_on;
            ASSERT_EQ(s->front(), '$');
            ASSERT_EQ(s->find("\r\n"), std::string_view::npos);
            ASSERT_LE(s->size(), SentenceFramer::MAX_LINE);
            const RmcDecode fix = decode_rmc(*s, RmcTalkers::Any);
            if (fix.complete) {
                // A decode that calls itself complete must have got at least as far as the Gmt
                // stage; the stages compare in their declared order.
                EXPECT_GE(fix.reached, RmcStage::Gmt);
            }
            // The result is ignored: random input has no expected answer, and the call is here to
            // run the checksum code over it.
            check_sentence(*s);
        }
    }
    // Without this, a framer that handed on nothing would pass the test, since the checks on
    // sentences would not run at all.
    EXPECT_GT(handed_on, 1000u);
}

TEST(NmeaChecksum, ChecksTheSuffixWhenThereIsOne) {
    struct Row {
        int line;
        std::string_view sentence;
        Checksum expected;
    };
    // The checksum is the XOR of the characters between "$" and "*", so "$*00" is valid: nothing
    // to combine gives 0. Hex digits match in either case, as 6A and 6a show. A "*" without two
    // hex digits behind it counts as Absent, not Invalid.
    const Row rows[] = {
        {__LINE__, RMC, Checksum::Valid},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a", Checksum::Valid},
        {__LINE__, "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B", Checksum::Invalid},
        {__LINE__, "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B", Checksum::Invalid},
        {__LINE__, "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71", Checksum::Valid},
        {__LINE__, "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W", Checksum::Absent},
        {__LINE__, "$GPGSV,1*G1", Checksum::Absent},
        {__LINE__, "$GPGSV,1*1", Checksum::Absent},
        {__LINE__, "$*00", Checksum::Valid},
        {__LINE__, "$*01", Checksum::Invalid},
        {__LINE__, "$A*", Checksum::Absent},
    };
    for (const Row& row : rows) EXPECT_EQ(check_sentence(row.sentence), row.expected) << "row at line " << row.line;
}

}  // namespace
}  // namespace trevanqo::receiver
