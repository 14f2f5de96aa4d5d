// The hints for --any-talker and --accept-null-fields: once each, both on
// one line once both reasons have shown, none for what the options cover.
#include "tools/receiver_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanqo::tools {
namespace {

// One call to make on the hints: other_talker picks the method and detail is its argument.
struct Seen {
    bool other_talker;    // else a null field
    const char* detail;   // the talker, or the reason group
};

// printed holds the whole output in order, so a hint told twice, left out or worded otherwise
// fails the row.
struct Case {
    const char* what;
    bool any_talker, accept_null_fields;
    std::vector<Seen> seen;
    std::vector<std::string> printed;
};

// These three must stay above CASES: globals of one file are built in the order they stand, and
// the table copies them.
const std::string GN = "trevanqo: the receiver sends $GNRMC: add --any-talker";
const std::string COURSE = "trevanqo: the receiver sends empty course fields: add --accept-null-fields";
const std::string BOTH =
    "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields";

// After one reason is told, the other brings a line with both options, and repeats then print
// nothing. The talker stands first in that line whichever reason came first. A second foreign
// talker counts as a repeat: GN, GN, GL prints the GN line alone. An option already given silences
// its own reason, and the other is then told by itself.
const Case CASES[] = {
    {"a talker, told once", false, false, {{true, "GN"}, {true, "GN"}, {true, "GL"}}, {GN}},
    {"a null field, told once", false, false,
     {{false, "field 8 (course) is empty"}, {false, "field 7 (speed) is empty"}}, {COURSE}},
    {"the second reason later: the whole advice on one line", false, false,
     {{true, "GN"}, {false, "field 8 (course) is empty"}, {true, "GN"}, {false, "field 8 (course) is empty"}},
     {GN, BOTH}},
    {"the other order", false, false, {{false, "field 8 (course) is empty"}, {true, "GN"}},
     {COURSE, "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields"}},
    {"speed fields", false, false, {{false, "field 7 (speed) is empty"}},
     {"trevanqo: the receiver sends empty speed fields: add --accept-null-fields"}},
    {"no time and date", false, false, {{false, "field 1 (time) is empty"}},
     {"trevanqo: the receiver sends no time and date before a fix: add --accept-null-fields"}},
    {"--any-talker given", true, false, {{true, "GN"}, {false, "field 8 (course) is empty"}}, {COURSE}},
    {"--accept-null-fields given", false, true, {{false, "field 8 (course) is empty"}, {true, "GN"}}, {GN}},
    {"both given", true, true, {{true, "GN"}, {false, "field 8 (course) is empty"}}, {}},
};

TEST(ReceiverHints, EachReasonOnceAndBothOnOneLine) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> printed;
        // A fresh object per row, since what has been told is remembered in it; the callback
        // appends to printed, which is declared first and so outlives it.
        ReceiverHints hints(c.any_talker, c.accept_null_fields, [&](const std::string& l) { printed.push_back(l); });
        for (const Seen& s : c.seen) {
            if (s.other_talker) hints.other_talker(s.detail);
            else hints.null_field(s.detail);
        }
        EXPECT_EQ(printed, c.printed);
    }
}

// From the receiver's outcomes: a sentence of another talker is stopped at
// its talker, yet its fields tell whether --accept-null-fields is wanted too.
TEST(ReceiverHints, AnOtherTalkersNullFieldsShowInTheFirstHint) {
    using receiver::SentenceOutcome;
    using receiver::SentenceResult;
    struct Row {
        const char* what;
        bool accept_null_fields;
        std::string_view sentence;
        std::vector<std::string> printed;
    };
    // The outcome carries the same talker reason in each row, so what differs in the output comes
    // from the sentence and the option. An empty field 8 adds the course advice, an empty field 1
    // the one on time and date. With a latitude that is no number, the empty course is not told.
    const Row rows[] = {
        {"empty course", false, "$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A*79", {BOTH}},
        {"no fix yet", false, "$GNRMC,,V,,,,,,,,,,N*4D",
         {"trevanqo: the receiver sends $GNRMC and no time and date before a fix: add --any-talker "
          "--accept-null-fields"}},
        {"every field there", false, "$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,12.5,180315,,,A*61", {GN}},
        {"a field that is no number", false, "$GNRMC,171926.00,A,44x4.14063,N,12118.85163,W,0.117,,180315,,,A*31",
         {GN}},
        {"null fields taken already", true, "$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A*79",
         {GN}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> printed;
        ReceiverHints hints(false, row.accept_null_fields, [&](const std::string& l) { printed.push_back(l); });
        // The same outcome twice: the second must add no line.
        for (int i = 0; i < 2; ++i)
            hints.saw(SentenceOutcome{.line = 1, .sentence = row.sentence, .result = SentenceResult::OtherTalker,
                                      .reason = "talker GN", .reason_group = "talker GN"});
        EXPECT_EQ(printed, row.printed);
    }
}

// Done once nothing more can be told, so a tool may stop watching.
TEST(ReceiverHints, DoneOnceEachReasonIsToldOrCovered) {
    auto ignore = [](const std::string&) {};
    ReceiverHints none(false, false, ignore);
    EXPECT_FALSE(none.done());
    none.other_talker("GN");
    // One reason told of two is not enough while neither option is given.
    EXPECT_FALSE(none.done());
    none.null_field("field 8 (course) is empty");
    EXPECT_TRUE(none.done());

    // The option covers the talkers, so the null field alone completes it; with both options
    // given, done() is true before any call.
    ReceiverHints talkers_covered(true, false, ignore);
    EXPECT_FALSE(talkers_covered.done());
    talkers_covered.null_field("field 7 (speed) is empty");
    EXPECT_TRUE(talkers_covered.done());

    EXPECT_TRUE(ReceiverHints(true, true, ignore).done());
}

}  // namespace
}  // namespace trevanqo::tools
