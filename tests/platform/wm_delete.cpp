// trevanqo_wm_delete WINDOW-ID: asks an X window to close, the way a window
// manager does when the user clicks the close box: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW. The tests need it because Xvfb runs no
// window manager and xdotool cannot send one.
//
// Like a window manager, it sends the message only to a window that lists
// WM_DELETE_WINDOW among its protocols, and fails otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: trevanqo_wm_delete WINDOW-ID (decimal, or hex with 0x)\n", stderr);
        return 2;
    }
    std::string_view text = argv[1];
    int base = 10;
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    if (ec != std::errc{} || end != text.data() + text.size() || id == 0) {
        std::fprintf(stderr, "trevanqo_wm_delete: not a window id: %s\n", argv[1]);
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("trevanqo_wm_delete: cannot open the display\n", stderr);
        return 1;
    }
    Window window = id;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Atom* listed = nullptr;
    int count = 0;
    bool accepts = false;
    if (XGetWMProtocols(display, window, &listed, &count) != 0) {
        for (int i = 0; i < count; ++i) accepts = accepts || listed[i] == delete_window;
        XFree(listed);
    }
    if (!accepts) {
        std::fprintf(stderr, "trevanqo_wm_delete: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
