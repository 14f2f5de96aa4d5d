// The runtime's routines behind the server library's four entry points, on
// Windows: registration in the system registry (HKEY_CLASSES_ROOT), class
// factories that hand out our objects through the bridge, and the unload
// answer from the live object and lock counts.
#include "automation/server.h"

#include "automation/win32/com_bridge.h"
#include "automation/win32/com_single_interface.h"
#include "automation/win32/registration_rows.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace trevanqo::automation {

namespace {

using com::guid_text;

// Writes the default value (empty name) or a named value of a key under
// HKEY_CLASSES_ROOT, creating the key.
LSTATUS write_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                                     nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status;
}

// Removes a key and everything under it; a missing key is no failure.
bool remove_tree(const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (status == ERROR_SUCCESS) RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return status == ERROR_SUCCESS;
}

// Whether a library version's key still holds a locale's registration
// (a key named by digits: 0, 409).
bool has_locale_subkey(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    bool found = false;
    wchar_t name[256];
    for (DWORD i = 0; !found; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        found = length > 0 && std::all_of(name, name + length, [](wchar_t c) { return iswxdigit(c) != 0; });
    }
    RegCloseKey(handle);
    return found;
}

Error registry_error(LSTATUS status, const std::wstring& key) {
    return Error(hresult(0x80070000u | static_cast<std::uint32_t>(status)), std::string(LIBRARY_SOURCE),
                 "cannot write the registry key HKEY_CLASSES_ROOT\\" + com::utf8_of(key.c_str()));
}

void write(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    const LSTATUS status = write_value(key, name, value);
    if (status != ERROR_SUCCESS) throw registry_error(status, key);
}

#ifdef _WIN64
constexpr SYSKIND this_syskind = SYS_WIN64;
constexpr const wchar_t* syskind_key = L"win64";
constexpr bool win64 = true;
#else
constexpr SYSKIND this_syskind = SYS_WIN32;
constexpr const wchar_t* syskind_key = L"win32";
constexpr bool win64 = false;
#endif

void write_rows(const std::vector<com::RegistryRow>& rows) {
    for (const com::RegistryRow& row : rows) write(row.key, row.name.empty() ? nullptr : row.name.c_str(), row.value);
}

// The type library's registration: the runtime's own when the library is
// embedded in the module (which also enters the dual interfaces for
// marshalling), then the rows of the same registration that an installer
// writes (registration_rows.h): they add the neutral locale 0, under which
// a proxy's LoadRegTypeLib(lib, 9, 0, 0), as marshalling a dual interface
// between apartments asks, finds the library; the runtime enters it under
// the library's own locale (409) only.
std::wstring type_library_key(const LibraryInfo& lib) {
    return L"TypeLib\\" + guid_text(lib.guid) + L"\\" + std::to_wstring(lib.major_version) + L"." +
           std::to_wstring(lib.minor_version);
}

void register_type_library(const LibraryInfo& lib, const std::wstring& path) {
    if (ITypeLib* embedded = com::module_type_library()) {
        const ::HRESULT hr = RegisterTypeLib(embedded, const_cast<wchar_t*>(path.c_str()), nullptr);
        if (FAILED(hr)) throw Error(hr, std::string(LIBRARY_SOURCE), "cannot register the type library");
    }
    write_rows(com::type_library_rows(lib, path, path.substr(0, path.find_last_of(L'\\')), win64));
}

// Removes what this bitness registered: the runtime's entries and the
// neutral locale's, and the library's key once no other bitness's
// registration (a 32-bit and a 64-bit server side by side) is left in it.
bool unregister_type_library(const LibraryInfo& lib) {
    const GUID libid = com::guid_of(lib.guid);
    const std::wstring key = type_library_key(lib);
    const bool by_runtime =
        SUCCEEDED(UnRegisterTypeLib(libid, lib.major_version, lib.minor_version, lib.lcid, this_syskind));
    bool by_hand = false;
    for (const std::wstring& locale : {com::locale_key(lib.lcid), com::locale_key(0)}) {
        const std::wstring locale_key = key + L"\\" + locale;
        by_hand |= RegDeleteKeyW(HKEY_CLASSES_ROOT, (locale_key + L"\\" + syskind_key).c_str()) == ERROR_SUCCESS;
        RegDeleteKeyW(HKEY_CLASSES_ROOT, locale_key.c_str());  // fails while another bitness is there
    }
    if (!has_locale_subkey(key)) remove_tree(L"TypeLib\\" + guid_text(lib.guid));
    return by_runtime || by_hand;
}

class ComClassFactory final : public com::SingleInterfaceObject<IClassFactory> {
public:
    explicit ComClassFactory(const ClassDescriptor& c) : SingleInterfaceObject(IID_IClassFactory), class_(c) {}


    ::HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        void* created = nullptr;
        const HRESULT hr = catch_to_hresult([&] { return class_.create(IID_IDispatch, &created); });
        if (failed(hr) || !created) return com::report_error(hr, IID_IClassFactory, nullptr);
        Ref<Dispatch> object = Ref<Dispatch>::adopt(static_cast<Dispatch*>(created));
        IDispatch* bridged = com::com_object_of(object.get());
        const ::HRESULT result = bridged->QueryInterface(iid, out);
        bridged->Release();
        return result;
    }
    ::HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        com::lock_server(lock != FALSE);
        return S_OK;
    }

private:
    const ClassDescriptor& class_;
};

}  // namespace

HRESULT server_register(const ProjectDescriptor& project, const char* library_path) noexcept {
    return catch_to_hresult([&] {
        if (!library_path || !*library_path)
            throw Error(E_FAIL, std::string(LIBRARY_SOURCE), "the server library's own path is unknown");
        com::set_project(project);
        const std::wstring path = com::wide_of(library_path);
        const LibraryInfo& lib = *project.library;
        write_rows(com::class_rows(project, path));
        register_type_library(lib, path);
        return S_OK;
    });
}

HRESULT server_unregister(const ProjectDescriptor& project) noexcept {
    return catch_to_hresult([&] {
        bool removed = false;
        for (const ClassDescriptor& c : project.classes) {
            removed |= remove_tree(com::wide_of(c.progid));
            removed |= remove_tree(L"CLSID\\" + guid_text(c.coclass->guid));
        }
        removed |= unregister_type_library(*project.library);
        return removed ? S_OK : S_FALSE;
    });
}

HRESULT server_get_class_object(const ProjectDescriptor& project, const Guid* clsid, const Guid* iid,
                                void** out) noexcept {
    if (!clsid || !iid || !out) return E_POINTER;
    *out = nullptr;
    com::set_project(project);
    for (const ClassDescriptor& c : project.classes) {
        if (c.coclass->guid != *clsid) continue;
        auto* factory = new ComClassFactory(c);
        const ::HRESULT hr = factory->QueryInterface(com::guid_of(*iid), out);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT server_can_unload_now() noexcept { return com::server_in_use() ? S_FALSE : S_OK; }

std::string library_path_of(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    return com::utf8_of(path, static_cast<int>(length));
}

}  // namespace trevanqo::automation
