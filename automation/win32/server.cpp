// The runtime's routines behind the server library's four entry points, on
// Windows. Registration and the class factories are not joined yet: every
// routine fails with E_NOTIMPL, so regsvr32 reports the failure plainly.
#include "automation/server.h"

#include <windows.h>

namespace trevanqo::automation {

HRESULT server_register(const ProjectDescriptor&, const char*) noexcept { return E_NOTIMPL; }
HRESULT server_unregister(const ProjectDescriptor&) noexcept { return E_NOTIMPL; }
HRESULT server_get_class_object(const ProjectDescriptor&, const Guid*, const Guid*, void** out) noexcept {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}
HRESULT server_can_unload_now() noexcept { return S_FALSE; }

std::string library_path_of(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace trevanqo::automation
