// The hints for --any-talker and --accept-null-fields: once each, both on
// one line once both reasons have shown, none for what the options cover.
#include "tools/receiver_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanqo::tools {
namespace {

struct Seen {
    bool other_talker;    // else a null field
    const char* detail;   // the talker, or the reason group
};

struct Case {
    const char* what;
    bool any_talker, accept_null_fields;
    std::vector<Seen> seen;
    std::vector<std::string> printed;
};

const std::string GN = "trevanqo: the receiver sends $GNRMC: add --any-talker";
const std::string COURSE = "trevanqo: the receiver sends empty course fields: add --accept-null-fields";
const std::string BOTH =
    "trevanqo: the receiver sends $GNRMC and empty course fields: add --any-talker --accept-null-fields";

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
        ReceiverHints hints(c.any_talker, c.accept_null_fields, [&](const std::string& l) { printed.push_back(l); });
        for (const Seen& s : c.seen) {
            if (s.other_talker) hints.other_talker(s.detail);
            else hints.null_field(s.detail);
        }
        EXPECT_EQ(printed, c.printed);
    }
}

// Done once nothing more can be told, so a tool may stop watching.
TEST(ReceiverHints, DoneOnceEachReasonIsToldOrCovered) {
    auto ignore = [](const std::string&) {};
    ReceiverHints none(false, false, ignore);
    EXPECT_FALSE(none.done());
    none.other_talker("GN");
    EXPECT_FALSE(none.done());
    none.null_field("field 8 (course) is empty");
    EXPECT_TRUE(none.done());

    ReceiverHints talkers_covered(true, false, ignore);
    EXPECT_FALSE(talkers_covered.done());
    talkers_covered.null_field("field 7 (speed) is empty");
    EXPECT_TRUE(talkers_covered.done());

    EXPECT_TRUE(ReceiverHints(true, true, ignore).done());
}

}  // namespace
}  // namespace trevanqo::tools
