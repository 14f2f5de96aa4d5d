// A message-only window: the Win32 way to have work done on one thread.
//
// Other threads post messages to it (PostMessage is safe from any
// thread) and timers tick on it; its messages are dispatched by whatever
// loop the owning thread runs (GetMessage/DispatchMessage, a modal dialog,
// a COM apartment's wait), so the handler always runs on the thread that
// created the window. It is never shown and receives no broadcasts.
//
// The handler must not throw: nothing may unwind through the system's
// dispatch, so an escaping exception is dropped at the window procedure.
#pragma once

#include <functional>

#include "platform/win32/window_class.h"

#include <windows.h>

namespace trevanqo::platform::win32 {

class MessageWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wparam, LPARAM lparam)>;

    // Messages from WM_APP on, and WM_TIMER, reach the handler.
    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND handle() const { return window_; }

private:
    static WindowClass& window_class();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    Handler handler_;
    HWND window_ = nullptr;
};

}  // namespace trevanqo::platform::win32
