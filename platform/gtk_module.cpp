// libtrevanqo_gtk.so's one export: the GTK 4 window view for a receiver.
#include "platform/gtk_module.h"

#include "platform/gtk_window_view.h"

extern "C" __attribute__((visibility("default"))) trevanqo::receiver::WindowView* trevanqo_gtk_create_window_view(
    const trevanqo::receiver::WindowState& state, trevanqo::receiver::WindowCommands& commands) {
    return trevanqo::platform::create_gtk_window_view(state, commands).release();
}
