/*
 * Turns the project and library descriptions into lists of registry rows and writes nothing
 * itself; server.cpp writes them in list order and throws at the first failure. Class rows and
 * type library rows are built separately, tied together by the library's identifier and version,
 * which both take from the same helpers. No state is kept between calls, so equal descriptions and
 * paths give equal rows.
 */
#include "automation/win32/registration_rows.h"

#include "automation/type_info.h"
#include "automation/win32/com_bridge.h"

// The Windows headers define `interface` as `struct`; the type entries
// have a member of that name.
#undef interface

namespace trevanqo::com {

namespace {

// The runtime's marshaller of automation-compatible interfaces
// (PSOAInterface), which proxies a dual interface from its type library.
constexpr const wchar_t* TYPE_LIBRARY_MARSHALLER = L"{00020424-0000-0000-C000-000000000046}";

}  // namespace

// A locale's key under a type library's version: its identifier in hex
// without leading zeros (409), as the runtime writes and reads it.
std::wstring locale_key(std::uint32_t lcid) {
    // Eight hex digits and the terminator fit: 1033 gives 409, and the neutral locale 0 gives 0,
    // not an empty name.
    wchar_t text[16];
    swprintf(text, 16, L"%x", lcid);
    return text;
}

namespace {

std::wstring version_of(const automation::LibraryInfo& library) {
    return std::to_wstring(library.major_version) + L"." + std::to_wstring(library.minor_version);
}

}  // namespace

std::wstring guid_text(const automation::Guid& guid) { return wide_of(guid.to_string()); }

// Unregistering deletes the ProgID and CLSID trees whole, so a row added under either goes with
// them, while one placed elsewhere would be left behind.
std::vector<RegistryRow> class_rows(const automation::ProjectDescriptor& project, const std::wstring& path) {
    const automation::LibraryInfo& library = *project.library;
    std::vector<RegistryRow> rows;
    for (const automation::ClassDescriptor& c : project.classes) {
        const std::wstring progid = wide_of(c.progid);
        const std::wstring key = L"CLSID\\" + guid_text(c.coclass->guid);
        rows.push_back({progid, L"", wide_of(c.coclass->name)});
        rows.push_back({progid + L"\\CLSID", L"", guid_text(c.coclass->guid)});
        rows.push_back({key, L"", progid});
        rows.push_back({key + L"\\ProgID", L"", progid});
        rows.push_back({key + L"\\InprocServer32", L"", path});
        rows.push_back({key + L"\\InprocServer32", L"ThreadingModel", wide_of(project.threading_model)});
        rows.push_back({key + L"\\TypeLib", L"", guid_text(library.guid)});
        rows.push_back({key + L"\\Version", L"", version_of(library)});
        rows.push_back({key + L"\\Programmable", L"", L""});
    }
    return rows;
}

std::vector<RegistryRow> type_library_rows(const automation::LibraryInfo& library, const std::wstring& path,
                                           const std::wstring& folder, bool win64) {
    // Must stay the same text as type_library_key in server.cpp, or unregistering looks under
    // another key.
    const std::wstring key = L"TypeLib\\" + guid_text(library.guid) + L"\\" + version_of(library);
    const std::wstring syskind = win64 ? L"win64" : L"win32";
    // For lcid 1033 in a 64-bit module the path lands under 409\win64 and 0\win64; for lcid 0 both
    // rows coincide, and the second write repeats the first.
    std::vector<RegistryRow> rows = {
        {key, L"", wide_of(library.description)},
        {key + L"\\" + locale_key(library.lcid) + L"\\" + syskind, L"", path},
        {key + L"\\0\\" + syskind, L"", path},
        {key + L"\\FLAGS", L"", L"0"},
        {key + L"\\HELPDIR", L"", folder},
    };
    for (const automation::TypeEntry& entry : library.entries) {
        if (entry.kind != automation::TypeEntry::Kind::Interface) continue;
        const automation::InterfaceInfo& info = *entry.interface;
        // Custom interfaces that are neither dual nor dispatch-only get no rows here.
        if (!info.dual && !info.dispatch_only) continue;
        const std::wstring interface_key = L"Interface\\" + guid_text(info.guid);
        rows.push_back({interface_key, L"", wide_of(info.name)});
        rows.push_back({interface_key + L"\\ProxyStubClsid", L"", TYPE_LIBRARY_MARSHALLER});
        rows.push_back({interface_key + L"\\ProxyStubClsid32", L"", TYPE_LIBRARY_MARSHALLER});
        // The marshaller follows this identifier and Version to the library's key above, so both
        // must match it.
        rows.push_back({interface_key + L"\\TypeLib", L"", guid_text(library.guid)});
        rows.push_back({interface_key + L"\\TypeLib", L"Version", version_of(library)});
    }
    return rows;
}

}  // namespace trevanqo::com
