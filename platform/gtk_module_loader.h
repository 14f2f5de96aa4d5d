// Finding and loading the GTK 4 window module (platform/gtk_module.h).
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform {

// A window view from libtrevanqo_gtk.so, loaded at the first call. Null
// when GTK cannot start (no display, GTK 3 in the process), and when the
// module is missing or does not load: then the first call says so on
// stderr, naming the places looked at and the fix, and the receiver runs
// headless.
//
// Where the module is looked for, first found wins: the file named by
// $TREVANQO_GTK_MODULE (that one alone, when set); beside the library or
// program that holds this code, as installed (<libdir>/trevanqo/ from the
// core library, the same folder from the server, <libdir>/trevanqo/ from
// <bindir>); the build tree's.
std::unique_ptr<receiver::WindowView> load_gtk_window_view(const receiver::WindowState& state,
                                                           receiver::WindowCommands& commands);

// A view that stands in until the state first shows the window, and only
// then loads the module (load_gtk_window_view) and hands on to its view:
// a receiver that never shows its window never loads GTK, and never
// hears that the module is missing.
std::unique_ptr<receiver::WindowView> deferred_gtk_window_view(const receiver::WindowState& state,
                                                               receiver::WindowCommands& commands);

}  // namespace trevanqo::platform
