// Reads a compiled type library back into a library description, through
// the automation runtime's ITypeLib and ITypeInfo only, so that the text
// form printed from it shows what hosts will find in the library.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "automation/type_info.h"

namespace trevanqo::win32 {

// The description and the storage its views point into.
class ReadLibrary {
public:
    const automation::LibraryInfo& library() const { return library_; }

private:
    friend class TypeLibraryReader;
    std::deque<std::string> strings_;
    std::deque<std::vector<automation::ParamInfo>> params_;
    std::deque<std::vector<automation::MemberInfo>> members_;
    std::deque<std::vector<automation::EnumMember>> constants_;
    std::deque<automation::InterfaceInfo> interfaces_;
    std::deque<automation::CoclassInfo> classes_;
    std::deque<automation::EnumInfo> enums_;
    std::vector<automation::TypeEntry> entries_;
    automation::LibraryInfo library_{};
};

// Loads the library in `path` (a .tlb, or a DLL whose first TYPELIB
// resource holds it). Returns null with `error` set when the library
// cannot be loaded or holds what the description cannot say: an entry
// version other than 1.0, a slot out of its place, a type it has no name
// for.
std::unique_ptr<ReadLibrary> read_type_library(const std::wstring& path, std::string& error);

}  // namespace trevanqo::win32
