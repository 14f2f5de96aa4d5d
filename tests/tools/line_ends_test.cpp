// LF-only lines handed on as CR LF: a table of inputs cut into pieces at
// every place, since a CR LF split between two reads is the case that
// goes wrong.
#include "tools/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace trevanqo::tools {
namespace {

struct Case {
    const char* what;
    std::string input, expected;  // `expected` with what ends the input
    std::uint64_t lf_only, unterminated = 0, lone_crs = 0;
};

const Case CASES[] = {
    {"CR LF passes unchanged", "$A\r\n$B\r\n", "$A\r\n$B\r\n", 0},
    {"LF alone gains its CR", "$A\n$B\n", "$A\r\n$B\r\n", 2},
    {"mixed line ends", "$A\r\n$B\n$C\r\n", "$A\r\n$B\r\n$C\r\n", 1},
    {"an empty LF-only line", "\n\n", "\r\n\r\n", 2},
    {"a CR alone is left as it is", "$A\r$B\n", "$A\r$B\r\n", 1, 0, 1},
    {"CR CR LF keeps both CRs", "$A\r\r\n", "$A\r\r\n", 0, 0, 1},
    {"CR-only lines", "$A\r$B\r$C\r", "$A\r$B\r$C\r\n", 0, 1, 2},
    {"the last line ends at the end of the input", "$A\r\n$GPRMC,1", "$A\r\n$GPRMC,1\r\n", 0, 1},
    {"a last LF-only line", "$A\n$B", "$A\r\n$B\r\n", 1, 1},
    {"other bytes untouched", std::string("\0\xff,\n", 4), std::string("\0\xff,\r\n", 5), 1},
    {"nothing", "", "", 0},
};

TEST(LineEnds, LfAloneBecomesCrLfAndTheEndEndsTheLastLineWhereverTheInputIsCut) {
    for (const Case& c : CASES) {
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.what << ", cut at " << cut);
            LineEndMender mender;
            std::string scratch, out;
            out += mender.mend(std::string_view(c.input).substr(0, cut), scratch);
            out += mender.mend(std::string_view(c.input).substr(cut), scratch);
            out += mender.end_of_input();
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(mender.lf_only_lines(), c.lf_only);
            EXPECT_EQ(mender.unterminated_lines(), c.unterminated);
            EXPECT_EQ(mender.lone_crs(), c.lone_crs);
        }
    }
}

// A byte at a time, as the rule says it.
std::string mended_slowly(std::string_view text, std::uint64_t& lf_only) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
            ++lf_only;
        }
        out += text[i];
    }
    return out;
}

// Every place of a lone LF or a CR LF in a text longer than the eight
// bytes looked at together, against the rule applied a byte at a time.
TEST(LineEnds, EveryPlaceInLongTextsAgreesWithTheRule) {
    const std::string filler = "$GPRMC,123456,A,3544.032,N,07844.867,W*7B";
    for (std::size_t at = 0; at < filler.size(); ++at) {
        for (const char* end : {"\n", "\r\n", "\r", "\n\n", "\r\r\n"}) {
            std::string text = filler;
            text.insert(at, end);
            SCOPED_TRACE(::testing::Message() << "at " << at << ", " << (end[0] == '\n' ? "LF" : "CR..."));
            std::uint64_t expected_count = 0;
            const std::string expected = mended_slowly(text, expected_count);
            for (std::size_t cut : {std::size_t{0}, at, at + 1, text.size() / 2}) {
                LineEndMender mender;
                std::string scratch, out;
                out += mender.mend(std::string_view(text).substr(0, cut), scratch);
                out += mender.mend(std::string_view(text).substr(cut), scratch);
                EXPECT_EQ(out, expected) << "cut at " << cut;
                EXPECT_EQ(mender.lf_only_lines(), expected_count) << "cut at " << cut;
            }
        }
    }
}

TEST(LineEnds, NothingToMendGivesThePieceItself) {
    LineEndMender mender;
    std::string scratch = "untouched";
    const std::string piece = "$A\r\n$B";
    EXPECT_EQ(mender.mend(piece, scratch).data(), piece.data());
    EXPECT_EQ(scratch, "untouched");
}

}  // namespace
}  // namespace trevanqo::tools
