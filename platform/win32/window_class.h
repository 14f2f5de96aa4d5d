// A window class registered while windows of it exist.
//
// A DLL's classes are not unregistered when it unloads, and a class left
// behind would point at a procedure that is gone when the DLL comes back
// at another address. So each class is registered by its first live
// window and unregistered after its last one, on the thread that owns them
// (classes and windows here are always used from one thread at a time per
// class instance; the count is atomic for hosts that run several).
#pragma once

#include <atomic>

#include <windows.h>

namespace trevanqo::platform::win32 {

class WindowClass {
public:
    WindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr)
        : name_(name), procedure_(procedure), icon_(icon) {}

    // Registers the class when no window of it lives; returns its name.
    const wchar_t* acquire();
    // After a window of the class was destroyed.
    void release();

private:
    const wchar_t* name_;
    WNDPROC procedure_;
    HICON icon_;
    std::atomic<int> windows_{0};
};

}  // namespace trevanqo::platform::win32
