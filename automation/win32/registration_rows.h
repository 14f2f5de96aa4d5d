// The registry rows of the server's registration, under the classes root
// (HKEY_CLASSES_ROOT, or HKLM\Software\Classes and HKCU\Software\Classes
// for an installer): one description that DllRegisterServer writes and
// the MSI installer's tables are generated from (tools/win32/make_wxs), so
// that no key is written twice by hand.
#pragma once

#include <string>
#include <vector>

#include "automation/class_factory.h"

namespace trevanqo::com {

struct RegistryRow {
    std::wstring key;    // under the classes root
    std::wstring name;   // empty for the key's default value
    std::wstring value;  // a string
};

// For each creatable class: its ProgID, and its class identifier with the
// in-process server at `path` and the threading model.
std::vector<RegistryRow> class_rows(const automation::ProjectDescriptor& project, const std::wstring& path);

// The type library in the module at `path` (in `folder`), as the runtime's
// RegisterTypeLib enters it, for the library's locale and for the neutral
// locale 0 that marshalling asks for; and its dual and dispatch interfaces,
// marshalled by the runtime's type library marshaller. `win64` names the
// bitness of the module.
std::vector<RegistryRow> type_library_rows(const automation::LibraryInfo& library, const std::wstring& path,
                                           const std::wstring& folder, bool win64);

std::wstring guid_text(const automation::Guid& guid);
// A locale's key under a type library's version (409 for 1033).
std::wstring locale_key(std::uint32_t lcid);

}  // namespace trevanqo::com
