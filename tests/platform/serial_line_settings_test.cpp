// The settings parser: every accepted form, and the texts it refuses, as
// malformed or as a request termios cannot meet.
#include <gtest/gtest.h>

#include "platform/line_settings.h"

namespace trevanqo::platform {
namespace {

// The line field holds __LINE__ from the row itself. A failing check reports the line of the loop
// body, the same for the whole table, so the trace needs this number to point at the row.
struct Accepted {
    int line;
    const char* text;
    LineSettings expected;
};

// Between them the rows use each parity letter in upper and lower case, data bits 5 to 8, both
// stop bit counts and rates from 50 to 4000000.
TEST(SerialLineSettings, AcceptsEveryWellFormedText) {
    const Accepted rows[] = {
        {__LINE__, "4800,N,8,1", {.baud = 4800, .parity = Parity::None, .data_bits = 8, .stop_bits = 1}},
        {__LINE__, "9600,n,8,1", {.baud = 9600, .parity = Parity::None, .data_bits = 8, .stop_bits = 1}},
        {__LINE__, "19200,E,7,2", {.baud = 19200, .parity = Parity::Even, .data_bits = 7, .stop_bits = 2}},
        {__LINE__, "300,e,5,1", {.baud = 300, .parity = Parity::Even, .data_bits = 5, .stop_bits = 1}},
        {__LINE__, "1200,O,6,1", {.baud = 1200, .parity = Parity::Odd, .data_bits = 6, .stop_bits = 1}},
        {__LINE__, "2400,o,7,2", {.baud = 2400, .parity = Parity::Odd, .data_bits = 7, .stop_bits = 2}},
        {__LINE__, "38400,M,7,1", {.baud = 38400, .parity = Parity::Mark, .data_bits = 7, .stop_bits = 1}},
        {__LINE__, "57600,m,8,2", {.baud = 57600, .parity = Parity::Mark, .data_bits = 8, .stop_bits = 2}},
        {__LINE__, "115200,S,8,1", {.baud = 115200, .parity = Parity::Space, .data_bits = 8, .stop_bits = 1}},
        {__LINE__, "50,s,5,2", {.baud = 50, .parity = Parity::Space, .data_bits = 5, .stop_bits = 2}},
        {__LINE__, "921600,N,8,1", {.baud = 921600, .parity = Parity::None, .data_bits = 8, .stop_bits = 1}},
        {__LINE__, "4000000,N,8,1", {.baud = 4000000, .parity = Parity::None, .data_bits = 8, .stop_bits = 1}},
    };
    for (const Accepted& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.text);
        ParsedSettings parsed = parse_line_settings(row.text);
        // An ASSERT because std::get below throws std::bad_variant_access when the variant holds
        // another alternative. It leaves the test at the first refused row, so later rows then go
        // unchecked.
        ASSERT_TRUE(std::holds_alternative<LineSettings>(parsed));
        EXPECT_EQ(std::get<LineSettings>(parsed), row.expected);
    }
}

struct Refused {
    int line;
    const char* text;
};

// The grammar is strict: exactly four comma-separated fields, with no spaces, signs, leading zeros
// or trailing text. A parity word or a data bit count outside 5 to 8 is malformed too. 99999999999
// exceeds a 32-bit int and is expected here as malformed, whereas 4000001 in the next test is a
// readable number that termios merely lacks.
TEST(SerialLineSettings, RefusesMalformedTexts) {
    const Refused rows[] = {
        {__LINE__, ""},
        {__LINE__, "4800"},
        {__LINE__, "4800,N,8"},
        {__LINE__, "4800,N,8,1,"},
        {__LINE__, "4800,N,8,1,1"},
        {__LINE__, ",N,8,1"},
        {__LINE__, "4800,,8,1"},
        {__LINE__, "4800,N,,1"},
        {__LINE__, "4800,N,8,"},
        {__LINE__, " 4800,N,8,1"},
        {__LINE__, "4800, N,8,1"},
        {__LINE__, "4800,N ,8,1"},
        {__LINE__, "4800,N,8,1 "},
        {__LINE__, "4800;N;8;1"},
        {__LINE__, "+4800,N,8,1"},
        {__LINE__, "-4800,N,8,1"},
        {__LINE__, "04800,N,8,1"},
        {__LINE__, "4800.0,N,8,1"},
        {__LINE__, "48OO,N,8,1"},
        {__LINE__, "4800,X,8,1"},
        {__LINE__, "4800,None,8,1"},
        {__LINE__, "4800,NN,8,1"},
        {__LINE__, "4800,N,4,1"},
        {__LINE__, "4800,N,9,1"},
        {__LINE__, "4800,N,08,1"},
        {__LINE__, "4800,N,8,0"},
        {__LINE__, "4800,N,8,3"},
        {__LINE__, "4800,N,8,1.0"},
        {__LINE__, "4800,N,8,1,5"},
        {__LINE__, "4800,N,8,15"},
        {__LINE__, "99999999999,N,8,1"},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": \"" << row.text << "\"");
        // An EXPECT, so one wrongly accepted text does not hide the rows after it. An unsupported
        // result fails here as well, since the test tells the two kinds of refusal apart.
        EXPECT_TRUE(std::holds_alternative<MalformedSettings>(parse_line_settings(row.text)));
    }
}

// These texts are well formed, so the parser must answer with UnsupportedSettings and a reason
// quoting the value asked for. Near neighbours fall on the other side: 1.5 stop bits is
// unsupported but 1.0 is malformed, and a rate of 0 is unsupported but 04800 is malformed.
TEST(SerialLineSettings, RefusesWhatTermiosCannotDoWithItsReason) {
    struct Row {
        int line;
        const char* text;
        const char* reason;
    };
    const Row rows[] = {
        {__LINE__, "4800,N,8,1.5", "1.5 stop bits: termios has only 1 or 2"},
        {__LINE__, "14400,N,8,1", "14400 baud: termios has no such rate"},
        {__LINE__, "0,N,8,1", "0 baud: termios has no such rate"},
        {__LINE__, "4000001,E,7,1", "4000001 baud: termios has no such rate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.text);
        ParsedSettings parsed = parse_line_settings(row.text);
        ASSERT_TRUE(std::holds_alternative<UnsupportedSettings>(parsed));
        EXPECT_EQ(std::get<UnsupportedSettings>(parsed).reason, row.reason);
    }
}

}  // namespace
}  // namespace trevanqo::platform
