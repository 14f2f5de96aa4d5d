/*
 * Waits by iterating a GLib context on the calling thread, with a one-shot timeout source to wake
 * the loop; the fixed-duration wait is the same loop with a condition that never holds.
 */
#include "platform/glib_main_loop.h"


namespace trevanqo::platform {

namespace {

GMainContext* or_thread_default(GMainContext* context) {
    // GLib returns null here when the thread has pushed no context of its own.
    if (context == nullptr) context = g_main_context_get_thread_default();
    return context != nullptr ? context : g_main_context_default();
}

}  // namespace

bool iterate_until(GMainContext* context, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout) {
    context = or_thread_default(context);
    bool expired = false;
    // A timeout source of our own bounds the blocking wait.
    GSource* deadline = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        deadline,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(deadline, context);
    bool reached = done();
    while (!reached && !expired) {
        g_main_context_iteration(context, TRUE);
        // Tested even after the iteration that expired, so a condition met in that iteration still
        // counts.
        reached = done();
    }
    // If `done` won, the source is still attached and points at `expired` on this stack frame.
    g_source_destroy(deadline);
    g_source_unref(deadline);
    return reached;
}

void iterate_for(GMainContext* context, std::chrono::milliseconds duration) {
    iterate_until(context, [] { return false; }, duration);
}

}  // namespace trevanqo::platform
