/*
 * Counts the live windows of a class, registering it on the step from 0 to 1 and unregistering it
 * on the step back to 0. Each acquire needs exactly one release.
 */
#include "platform/win32/window_class.h"

#include "platform/win32/module.h"

namespace trevanqo::platform::win32 {

const wchar_t* WindowClass::acquire() {
    if (windows_.fetch_add(1) == 0) {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = procedure_;
        description.hInstance = this_module();
        description.lpszClassName = name_;
        description.hIcon = icon_;
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Adding 1 is the Win32 convention for giving a system colour in place of a brush.
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        // Fails harmlessly when another thread's window registered it first.
        RegisterClassExW(&description);
    }
    return name_;
}

void WindowClass::release() {
    if (windows_.fetch_sub(1) == 1) UnregisterClassW(name_, this_module());
}

}  // namespace trevanqo::platform::win32
