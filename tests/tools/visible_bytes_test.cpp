// Input bytes shown on a terminal: controls and non-ASCII bytes visibly
// escaped, so that no sentence can set a title or clear the screen.
#include "tools/visible_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace trevanqo::tools {
namespace {

TEST(VisibleBytes, ControlsAndHighBytesAreEscapedVisibly) {
    struct Row {
        std::string bytes, shown;
    };
    const Row rows[] = {
        {"$GPRMC,123456,A*6E", "$GPRMC,123456,A*6E"},
        {"$GP\x1b]0;owned\x07RMC", "$GP\\x1b]0;owned\\x07RMC"},  // a title set
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},                     // the screen cleared
        {std::string("a\0b\r\n\t\x7f", 7), "a\\x00b\\x0d\\x0a\\x09\\x7f"},
        {"\x9b" "2J \xc3\xa9", "\\x9b2J \\xc3\\xa9"},  // C1 CSI, and UTF-8 too: NMEA is ASCII
        {"\\x1b", "\\x5cx1b"},                       // reads back unambiguously
        {"a\\b\\", "a\\b\\"},
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(visible(row.bytes), row.shown) << row.shown;
}

}  // namespace
}  // namespace trevanqo::tools
