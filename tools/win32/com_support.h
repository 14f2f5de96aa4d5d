// Small helpers of the Windows build-time programs for the automation
// runtime's interfaces: a reference released at scope exit, GUIDs and text
// between the object layer's forms and the runtime's, and result codes as
// text. Include after the object layer's headers and <windows.h>.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "automation/guid.h"

namespace trevanqo::win32 {

// An interface reference, released when it goes.
template <class T>
struct Released {
    T* p = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    Released(Released&& other) noexcept : p(other.p) { other.p = nullptr; }
    Released& operator=(Released&& other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
    ~Released() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    T** out() { return &p; }
};

inline GUID to_guid(const automation::Guid& g) {
    GUID out;
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    for (int i = 0; i < 8; ++i) out.Data4[i] = g.data4[i];
    return out;
}

inline automation::Guid from_guid(const GUID& g) {
    automation::Guid out;
    out.data1 = g.Data1;
    out.data2 = g.Data2;
    out.data3 = g.Data3;
    for (int i = 0; i < 8; ++i) out.data4[i] = g.Data4[i];
    return out;
}

inline std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

inline std::string narrow(const wchar_t* text) {
    if (!text || !*text) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the terminating null
    return out;
}

// "0x80004001"
inline std::string hex(HRESULT hr) {
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + 8, static_cast<unsigned long>(hr), 16);
    return "0x" + std::string(8 - (end - digits), '0') + std::string(digits, end);
}

}  // namespace trevanqo::win32
