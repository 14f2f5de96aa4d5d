// The type library as text: the entries in their order, and the members
// with their identifiers, kinds, parameters and defaults as hosts bind them.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "component/receiver_diagnostics.h"
#include "component/type_library.h"

namespace trevanqo {
namespace {

// Compares the text that type_library_text() writes with fixed expected lines, so a changed, moved
// or dropped declaration shows as a failing test. The text has two levels: a line that starts with
// four spaces is a member, and a line that doesn't is the head of an entry. lines_of() splits the
// text, and the tests then pick out the heads, look for whole member lines, or collect the members
// under one interface's head. Each test asks for the text anew and keeps nothing for the next.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line ends and adds no element after a final newline, but a blank line
    // inside the text comes back as an empty string.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TypeLibrary, EntriesStandInTheirOrder) {
    std::vector<std::string> heads;
    // With position 0, rfind can match at the start alone, which makes it a starts-with test. A
    // blank line would count as a head here and break the comparison.
    for (const std::string& line : lines_of(type_library_text()))
        if (line.rfind("    ", 0) != 0) heads.push_back(line);
    // To COM a changed GUID is a different class or interface, so programs built against the old
    // one would no longer find it.
    const std::vector<std::string> expected = {
        "library Trevanqo {10CB2CB9-334D-43A4-AD1B-17281A7ACF42} version 9.0 lcid 1033 "
        "\"Trevanqo GPS receiver component: NMEA 0183 positions, events and navigation\"",
        "interface _GPS {60728B19-0595-4DC7-B264-E515A96CA06D} version 1.0 dual hidden nonextensible oleautomation",
        "coclass GPS {FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6} version 1.0 creatable default=_GPS source=__GPS",
        "interface _GPS_Reading {9B835FBB-BAB1-42C9-95A6-CB5580E3B746} version 1.0 dual hidden nonextensible "
        "oleautomation",
        "coclass GPS_Reading {F4BB6DEB-B3B0-4522-889E-C7BECBAFCC07} version 1.0 creatable default=_GPS_Reading",
        "dispinterface __GPS {7D2015B7-600D-4615-B696-3C20753F9D77} version 1.0 hidden nonextensible",
        "enum GPS_MODE {D58661A6-9C02-4FFE-BC33-E9EA057E9856} version 1.0",
        "enum Distance_Metric_Enum {88E93C77-64DF-405E-A818-0F9FB7E514A1} version 1.0",
        "enum Time_Metric_Enum {36F3C39E-9AAE-4A4D-8BD6-E8E8A8EBED9E} version 1.0",
    };
    EXPECT_EQ(heads, expected);
}

TEST(TypeLibrary, MembersShowIdentifiersKindsParametersAndDefaults) {
    const std::string text = type_library_text();
    // The get and put of a property share one identifier, as CommPort's two rows do with
    // 0x68030000. An identifier is unique within its interface alone: 0x6003000A is
    // Current_Reading in _GPS and Distance_To in _GPS_Reading.
    const char* rows[] = {
        "    0x68030009 propget Latitude() -> Single",
        "    0x68030002 propput Mode(newMode: GPS_MODE byref)",
        "    0x6003000A method Current_Reading() -> GPS_Reading",
        "    0x68030000 propput CommPort(newPort: Integer byref)",
        "    0x68030000 propget CommPort() -> Integer",
        "    0x6803000F propput Accept_Any_Talker(newAccept_Any_Talker: Boolean byref)",
        "    0x68030010 propget Last_Port_Error() -> String",
        "    0x68030011 propget Accept_Null_Fields() -> Boolean",
        "    0x68030011 propput Accept_Null_Fields(newAccept_Null_Fields: Boolean byref)",
        "    0x68030007 propget Id() -> Long",
        "    0x6003000A method Distance_To(A: Variant byref, theMetric: Distance_Metric_Enum byref optional = 1) "
        "-> Single",
        "    0x6003000D method ETE(A: Variant byref, aTimeMetric: Time_Metric_Enum byref optional = 1, "
        "aDistanceMetric: Distance_Metric_Enum byref optional = 1) -> Long",
        "    0x6003000B method Relative_Velocity(A: Variant byref, Speed: Single byref, Direction: Single byref)",
        "    0x68030002 propput GMT(newGMT: Date byref)",
        "    0x60030011 method Load_from_NMEA(theString: String byref) -> Boolean",
        "    0x68030000 propget XML() -> String",
        "    0x00000001 method NewReading(Position: GPS_Reading byref)",
        "    0x00000003 method NoData()",
        "    GPS_MODE_SIMULATOR = 1",
        "    Distance_NaiveCityBlock = 4",
        "    Time_Relative = 4",
    };
    const std::vector<std::string> lines = lines_of(text);
    // A row has to equal a whole line, with its indentation, types and defaults. Where that line
    // stands is left to the slot order tests.
    for (const char* row : rows)
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << "missing: " << row;
}

// Returns kind and name, such as "propget Latitude", for the members under the head that starts
// with interface_line. An unknown head gives an empty list.
std::vector<std::string> members_of(std::string_view interface_line) {
    std::vector<std::string> names;
    bool inside = false;
    // The wanted head is tested first because it is unindented too and would otherwise switch
    // collecting off. Four spaces, ten characters of identifier and a space put the kind at offset
    // 15; in Latitude's line the parenthesis is at 31, so 16 characters are kept.
    for (const std::string& line : lines_of(type_library_text())) {
        if (line.rfind(interface_line, 0) == 0) inside = true;
        else if (line.rfind("    ", 0) != 0) inside = false;
        else if (inside) names.push_back(line.substr(15, line.find('(') - 15));
    }
    return names;
}

TEST(TypeLibrary, GpsMembersFollowTheirSlotOrder) {
    // Slot order is not identifier order: Latitude comes first with 0x68030009. Callers bound to a
    // dual interface's vtable reach a member by its slot, so moving a row would send them to
    // another member.
    const std::vector<std::string> expected = {
        "propget Latitude", "propget Longitude", "propget GMT", "propget Direction", "propget Last_NMEA_Sentence",
        "propget Speed", "propget Locked", "propget Mode", "propput Mode", "method Current_Reading",
        "method Enable", "method Disable", "method Show_GUI", "method Hide_GUI", "propput Settings",
        "propget Settings", "propput CommPort", "propget CommPort", "propget Accept_Any_Talker",
        "propput Accept_Any_Talker", "propget Last_Port_Error", "propget Accept_Null_Fields",
        "propput Accept_Null_Fields"};
    // The closing space keeps "interface _GPS_Reading" from matching as well.
    EXPECT_EQ(members_of("interface _GPS "), expected);
}

// The tools' diagnostics interface is no part of the library.
TEST(TypeLibrary, HoldsNoDiagnosticsInterface) {
    const std::string text = type_library_text();
    EXPECT_EQ(text.find(ReceiverDiagnostics::iid.to_string()), std::string::npos);
    EXPECT_EQ(text.find("statistics"), std::string::npos);
}

TEST(TypeLibrary, ReadingMembersFollowTheirSlotOrder) {
    std::vector<std::string> names;
    bool inside = false;
    for (const std::string& line : lines_of(type_library_text())) {
        if (line.rfind("interface _GPS_Reading", 0) == 0) inside = true;
        else if (line.rfind("    ", 0) != 0) inside = false;
        else if (inside) names.push_back(line.substr(15, line.find('(') - 15));
    }
    // Each property with both accessors has its get before its put here, unlike Settings and
    // CommPort in _GPS.
    const std::vector<std::string> expected = {
        "propget Id", "method Bearing_To", "method Distance_To", "method Relative_Velocity",
        "method Relative_Motion_Components", "method ETE", "method VMG", "method Copy_To", "method Equals",
        "propget Latitude", "propput Latitude", "propget Longitude", "propput Longitude", "propget Speed",
        "propput Speed", "propget Direction", "propput Direction", "propget GMT", "propput GMT", "propget Locked",
        "propput Locked", "method Load_from_NMEA", "propget XML"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace trevanqo
