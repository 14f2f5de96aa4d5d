/*
 * Ties a hidden window to a C++ handler. The constructor passes its own address through
 * CreateWindowExW, the window procedure stores it with the window, and each later message finds
 * the object there and calls its handler.
 */
#include "platform/win32/message_window.h"

#include <system_error>

#include "platform/win32/module.h"

namespace trevanqo::platform::win32 {

WindowClass& MessageWindow::window_class() {
    static WindowClass instance(L"Trevanqo.MessageWindow", &MessageWindow::procedure);
    return instance;
}

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {
    const wchar_t* name = window_class().acquire();
    window_ = CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), this);
    if (window_ == nullptr) {
        // The destructor does not run after a throw from here, so the count taken by acquire is
        // given back now.
        window_class().release();
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot create a message window");
    }
}

MessageWindow::~MessageWindow() {
    // Messages still queued for the window go with it.
    DestroyWindow(window_);
    // Only after DestroyWindow: a class cannot be unregistered while a window of it exists.
    window_class().release();
}

LRESULT CALLBACK MessageWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE find no object and take the default route.
    if (self != nullptr && (message >= WM_APP || message == WM_TIMER)) {
        try {
            self->handler_(message, wparam, lparam);
        } catch (...) {
            // Nothing may unwind through the system's dispatch.
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace trevanqo::platform::win32
