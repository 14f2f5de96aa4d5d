// The writer and names that differ in case alone. A type library keeps one
// name table for the whole library; on Windows it ignores case and keeps
// the first spelling, so a small library whose method Apply(settings)
// comes before the property Settings would show the property as
// "settings" to every host. (Wine 8's writer keeps both spellings, so
// under Wine the fault itself does not show; the refusal does.)
//   - the writer refuses that library, naming both spellings;
//   - with the parameter spelled as the property is (one name used twice,
//     as Relative_Velocity's Speed and the property Speed are), it writes
//     the library, and both are read back with that spelling.
// Prints one line for each, then "type names: done".
#include <cstdio>
#include <string>

#include "automation/type_info.h"
#include "component/type_library.h"
#include "tests/win32/type_library_reader.h"
#include "tools/win32/type_library_writer.h"

// After the object layer's headers, whose names its macros would rewrite.
#include <windows.h>
#include <objbase.h>
#undef interface

namespace {

using namespace trevanqo;
namespace a = trevanqo::automation;

// The library Things: a dual interface _Thing with Apply(PARAM) and the
// property Settings, and the class Thing.
struct Fixture {
    a::ParamInfo apply_params[1];
    a::MemberInfo members[2];
    a::InterfaceInfo interface_info;
    a::CoclassInfo coclass;
    a::TypeEntry entries[2];
    a::LibraryInfo library;

    explicit Fixture(std::string_view param)
        : apply_params{{param, a::types::String, true}},
          members{{"Apply", 0x60030000, a::MemberKind::Method, apply_params},
                  {"Settings", 0x68030000, a::MemberKind::PropertyGet, {}, a::types::String}},
          interface_info{"_Thing", {0x2F1D44E0, 0x3C1B, 0x4E0A, {0x9B, 0x51, 0x3E, 0x0C, 0x7A, 0x55, 0x21, 0x01}},
                         true, false, true, true, true, members},
          coclass{"Thing", {0x2F1D44E0, 0x3C1B, 0x4E0A, {0x9B, 0x51, 0x3E, 0x0C, 0x7A, 0x55, 0x21, 0x02}}, true,
                  &interface_info, nullptr},
          entries{{a::TypeEntry::Kind::Interface, &interface_info}, {a::TypeEntry::Kind::Coclass, nullptr, &coclass}},
          library{"Things", {0x2F1D44E0, 0x3C1B, 0x4E0A, {0x9B, 0x51, 0x3E, 0x0C, 0x7A, 0x55, 0x21, 0x00}}, 1, 0,
                  1033, "", "stdole {00020430-0000-0000-C000-000000000046} version 2.0", entries} {}
};

// The members of _Thing as the library holds them: "Apply(x) Settings".
std::string members_read_back(const std::wstring& path) {
    std::string error;
    auto read = win32::read_type_library(path, error);
    if (!read) return "unreadable: " + error;
    std::string text;
    for (const a::TypeEntry& e : read->library().entries) {
        if (e.kind != a::TypeEntry::Kind::Interface) continue;
        for (const a::MemberInfo& m : e.interface->members) {
            if (!text.empty()) text += ' ';
            text += std::string(m.name) + "(";
            for (const a::ParamInfo& p : m.params) text += std::string(p.name);
            text += ")";
        }
    }
    return text;
}

}  // namespace

int main() {
    if (FAILED(CoInitialize(nullptr))) return 1;
    std::string error;

    Fixture clash("settings");
    const bool written = win32::write_type_library(clash.library, L"refused.tlb", error);
    std::printf("checked: %s %s\n", written ? "written" : "refused", error.c_str());

    Fixture same("Settings");
    error.clear();
    if (win32::write_type_library(same.library, L"same.tlb", error))
        std::printf("same spelling: %s\n", members_read_back(L"same.tlb").c_str());
    else
        std::printf("same spelling: not written: %s\n", error.c_str());

    CoUninitialize();
    std::printf("type names: done\n");
    return 0;
}
