/*
 * Finds the module by looking up an address inside it, and converts strings with paired system
 * calls, the first measuring the result and the second filling a buffer of that size.
 */
#include "platform/win32/module.h"

namespace trevanqo::platform::win32 {

HINSTANCE this_module() {
    HMODULE module = nullptr;
    // The lookup leaves the module's reference count alone, so callers must not free the handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

std::wstring widen(std::string_view utf8) {
    // The system call fails on a zero length, so empty text returns early.
    if (utf8.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    // Lengths are explicit, so no terminator is counted: L"é" is one unit in, two bytes out.
    int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

}  // namespace trevanqo::platform::win32
