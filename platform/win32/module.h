// Small helpers every Win32 adapter needs: the module its window classes
// belong to, and the conversions between the system's UTF-8 strings and
// the UTF-16 of the wide Win32 calls.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace trevanqo::platform::win32 {

// The module (DLL or program) that holds this code: window classes are
// registered under it, so that two copies of the code in one process do
// not share a class whose procedure lives in the other.
HINSTANCE this_module();

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace trevanqo::platform::win32
