// The GTK 4 monitor window as a module of its own, libtrevanqo_gtk.so,
// loaded the first time a receiver needs a window: a process that never
// shows one (a daemon, a headless host, the Python module on a server)
// never loads GTK, and the core library links only GLib.
//
// The module exports one C function, TREVANQO_GTK_MODULE_ENTRY; the
// platform finds the module (gtk_module_loader.cpp) and calls it.
#pragma once

namespace trevanqo::receiver {
class WindowView;
class WindowState;
class WindowCommands;
}  // namespace trevanqo::receiver

// The entry's name, and its type: a new view owned by the caller, or null
// when GTK cannot start here (no display, GTK 3 in the process).
#define TREVANQO_GTK_MODULE_ENTRY "trevanqo_gtk_create_window_view"
using TrevanqoGtkModuleEntry = trevanqo::receiver::WindowView* (*)(const trevanqo::receiver::WindowState& state,
                                                                    trevanqo::receiver::WindowCommands& commands);
