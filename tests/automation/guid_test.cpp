// Identifiers: the registry form and its parsing.
#include "automation/guid.h"

#include <gtest/gtest.h>

#include "automation/dispatch.h"

namespace trevanqo::automation {
namespace {

TEST(Guid, TextFormRoundTrips) {
    // The eight trailing bytes are split in the text: the first two, 88 9E, form the fourth group
    // and the other six form the last one.
    const Guid guid{0xF4BB6DEB, 0xB3B0, 0x4522, {0x88, 0x9E, 0xC7, 0xBE, 0xCB, 0xAF, 0xCC, 0x07}};
    EXPECT_EQ(guid.to_string(), "{F4BB6DEB-B3B0-4522-889E-C7BECBAFCC07}");
    EXPECT_EQ(IID_IDispatch.to_string(), "{00020400-0000-0000-C000-000000000046}");
    // The extremes join the ordinary identifiers: all zero shows that leading zeros are written
    // and read back, all ones that each field holds its full width.
    for (const Guid& g : {guid, IID_IDispatch, Guid{}, Guid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}}}) {
        EXPECT_EQ(Guid::parse(g.to_string()), g) << g.to_string();
    }
    EXPECT_EQ(Guid::parse("f4bb6deb-b3b0-4522-889e-c7becbafcc07"), guid) << "bare, lower case";
    EXPECT_EQ(Guid::parse("{f4bb6deb-B3B0-4522-889E-c7becbafcc07}"), guid) << "mixed case";
}

TEST(Guid, MalformedTextIsRejected) {
    // Most rows spoil one thing in an otherwise good identifier. The moved dash, the sign and the
    // blank keep the right length, so a length check alone would let them pass; number parsers of
    // the C library also skip leading blanks and take a sign.
    const char* rows[] = {
        "",
        "{}",
        "{F4BB6DEB-B3B0-4522-889E-C7BECBAFCC07",    // no closing brace
        "F4BB6DEB-B3B0-4522-889E-C7BECBAFCC07}",    // no opening brace
        "{F4BB6DEB-B3B0-4522-889E-C7BECBAFCC0}",    // short
        "{F4BB6DEB-B3B0-4522-889E-C7BECBAFCC070}",  // long
        "{F4BB6DEBB-3B0-4522-889E-C7BECBAFCC07}",   // dash moved
        "{F4BB6DEG-B3B0-4522-889E-C7BECBAFCC07}",   // not hex
        "{+4BB6DEB-B3B0-4522-889E-C7BECBAFCC07}",   // a sign is no digit
        "{F4BB6DEB-B3B0-4522-889E-C7BECBAFCC 7}",
        "(F4BB6DEB-B3B0-4522-889E-C7BECBAFCC07)",
    };
    for (const char* text : rows) EXPECT_FALSE(Guid::parse(text).has_value()) << text;
}

}  // namespace
}  // namespace trevanqo::automation
