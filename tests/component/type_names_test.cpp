// The names a compiled type library keeps: the library's own names keep
// their spelling, and a description whose names differ in case alone is
// found before a library is written from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/type_names.h"
#include "component/type_library.h"

namespace trevanqo {
namespace {

using namespace automation;

TEST(TypeNames, NoNameOfTheLibraryDiffersFromAnotherInCaseAlone) {
    std::string found;
    for (const NameClash& clash : name_clashes(type_library()))
        found += std::string(clash.first) + " / " + std::string(clash.second) + "\n";
    EXPECT_EQ(found, "");
}

TEST(TypeNames, EntriesComeBeforeMembersAndMembersBeforeParameters) {
    const std::vector<std::string_view> names = library_names(type_library());
    const std::vector<std::string_view> head(names.begin(), names.begin() + 9);
    const std::vector<std::string_view> entries = {"Trevanqo", "_GPS", "GPS", "_GPS_Reading", "GPS_Reading",
                                                   "__GPS", "GPS_MODE", "Distance_Metric_Enum", "Time_Metric_Enum"};
    EXPECT_EQ(head, entries);
    auto position = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // The reading's Speed property is named before Relative_Velocity's
    // Speed parameter, and the let values (newSettings) are not names.
    EXPECT_LT(position("Speed"), position("Relative_Velocity"));
    EXPECT_LT(position("Time_Relative"), position("theMetric"));
    EXPECT_EQ(position("newSettings"), static_cast<std::ptrdiff_t>(names.size()));
}

// A small library whose interface holds `Member` and a method with one
// parameter named `param`, and whose enumeration holds `constant`.
struct Fixture {
    ParamInfo param[1];
    MemberInfo members[2];
    EnumMember constants[1];
    InterfaceInfo interface;
    EnumInfo enumeration;
    TypeEntry entries[2];
    LibraryInfo library;

    Fixture(std::string_view member, MemberKind member_kind, std::string_view param_name, std::string_view constant)
        : param{{param_name, types::Single, true}},
          members{{member, 1, MemberKind::PropertyGet, {}, types::Single}, {"Method", 2, member_kind, param}},
          constants{{constant, 1}},
          interface{.name = "_Thing", .guid = {}, .dual = true, .members = members},
          enumeration{"Thing_Enum", {}, constants},
          entries{{TypeEntry::Kind::Interface, &interface}, {TypeEntry::Kind::Enum, nullptr, nullptr, &enumeration}},
          library{"Things", {}, 1, 0, 1033, "", "", entries} {}
};

TEST(TypeNames, ClashesAreNamesEqualButForCase) {
    struct Case {
        const char* what;
        std::string_view member;
        MemberKind kind;
        std::string_view param;
        std::string_view constant;
        std::string expected;  // "kept / replaced" lines
    };
    const Case cases[] = {
        {"a parameter renames a property", "Settings", MemberKind::Method, "settings", "Thing_One",
         "Settings / settings\n"},
        {"the same spelling is no clash", "Speed", MemberKind::Method, "Speed", "Thing_One", ""},
        {"a let's value has no name", "Latitude", MemberKind::PropertyPut, "latitude", "Thing_One", ""},
        {"a constant against an entry", "Value", MemberKind::Method, "x", "_THING", "_Thing / _THING\n"},
        {"a parameter against a constant", "Value", MemberKind::Method, "ONE", "One", "One / ONE\n"},
        {"a member against the library", "things", MemberKind::Method, "x", "One", "Things / things\n"},
    };
    for (const Case& c : cases) {
        Fixture fixture(c.member, c.kind, c.param, c.constant);
        std::string found;
        for (const NameClash& clash : name_clashes(fixture.library))
            found += std::string(clash.first) + " / " + std::string(clash.second) + "\n";
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace trevanqo
