// The names a compiled type library keeps, and the clashes between them.
//
// A type library holds one table of names for the whole library, and that
// table ignores case: the first spelling of a name is the one every later
// use shows. A parameter named `settings` written before the property
// `Settings` would rename the property for every host that binds by name.
// A library can keep each spelling only if no two of its names differ in
// case alone; these functions list the names by how much their spelling
// matters to hosts (the library's, the entries' and the members' names
// before parameter names, so that a clash is reported against the name
// that should keep its spelling) and find the clashes. The writer refuses
// a description with any.
#pragma once

#include <string_view>
#include <vector>

#include "automation/export.h"
#include "automation/type_info.h"

namespace trevanqo::automation {

// The name of an entry of any kind.
TREVANQO_API std::string_view entry_name(const TypeEntry& entry);

// The library's name, then the entries' names, then the members' names
// (functions and enumeration constants), then the parameters' names, each
// in the description's order. The value of a property let carries no name
// in a type library and is not listed.
TREVANQO_API std::vector<std::string_view> library_names(const LibraryInfo& library);

struct NameClash {
    std::string_view first;   // the spelling the library's name table keeps
    std::string_view second;  // a later spelling that the table would replace
};

// Every later name equal to an earlier one except in case, in the order of
// library_names(). Empty when every name keeps its spelling.
TREVANQO_API std::vector<NameClash> name_clashes(const LibraryInfo& library);

}  // namespace trevanqo::automation
