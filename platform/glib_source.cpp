#include "platform/glib_source.h"

#include <glib-unix.h>

namespace trevanqo::platform {

namespace {

template <class Function>
void free_callback(gpointer callback) {
    delete static_cast<Function*>(callback);
}

template <class Function, class... Args>
void invoke_guarded(gpointer callback, Args... args) {
    try {
        (*static_cast<Function*>(callback))(args...);
    } catch (...) {
        // Dropped: see the header.
    }
}

gboolean on_tick(gpointer callback) {
    invoke_guarded<std::function<void()>>(callback);
    return G_SOURCE_CONTINUE;
}

gboolean on_once(gpointer callback) {
    invoke_guarded<std::function<void()>>(callback);
    return G_SOURCE_REMOVE;
}

gboolean on_fd(gint, GIOCondition condition, gpointer callback) {
    invoke_guarded<std::function<void(GIOCondition)>>(callback, condition);
    return G_SOURCE_CONTINUE;
}

// A descriptor watch that stays in the loop's poll set while its callback
// runs. GLib takes a source that may not recurse out of the poll set for
// the length of its dispatch and puts it back afterwards, and each of
// those two changes wakes the loop with a write to its wake-up descriptor,
// which the next iteration polls and reads: three system calls per
// readiness on top of the poll and the read the callback needs. This
// source lets GLib recurse into it and keeps its own guard instead: only
// when a loop nested inside the callback finds the descriptor ready again
// does it leave the poll set, until the callback returns. So a callback is
// never re-entered, and the common case, no nested loop, costs nothing.
struct FdWatch {
    GSource source;  // first: GLib allocates and frees the whole struct
    gint fd;
    GIOCondition conditions;
    gpointer tag;
    bool running;  // the callback is on the stack
    bool held;     // out of the poll set until it returns
};

gboolean fd_watch_dispatch(GSource* base, GSourceFunc callback, gpointer user_data) {
    auto* watch = reinterpret_cast<FdWatch*>(base);
    if (callback == nullptr) return G_SOURCE_CONTINUE;
    if (watch->running) {
        g_source_remove_unix_fd(base, watch->tag);
        watch->held = true;
        return G_SOURCE_CONTINUE;
    }
    const GIOCondition ready = g_source_query_unix_fd(base, watch->tag);
    watch->running = true;
    // `callback` is on_fd, set by watch_fd; calling it by name spares a
    // cast between function types.
    const gboolean keep = on_fd(watch->fd, ready, user_data);
    watch->running = false;
    if (watch->held && !g_source_is_destroyed(base)) {
        watch->tag = g_source_add_unix_fd(base, watch->fd, watch->conditions);
        watch->held = false;
    }
    return keep;
}

GSourceFuncs fd_watch_funcs = {
    .prepare = nullptr,
    .check = nullptr,  // ready when the descriptor shows a condition asked for
    .dispatch = &fd_watch_dispatch,
    .finalize = nullptr,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

GSource* fd_watch_new(int fd, GIOCondition conditions) {
    GSource* source = g_source_new(&fd_watch_funcs, sizeof(FdWatch));
    auto* watch = reinterpret_cast<FdWatch*>(source);
    watch->fd = fd;
    watch->conditions = conditions;
    watch->tag = g_source_add_unix_fd(source, fd, conditions);
    watch->running = false;
    watch->held = false;
    g_source_set_can_recurse(source, TRUE);  // see FdWatch: the guard is ours
    return source;
}

template <class Function>
GlibSource attach(GSource* source, GMainContext* context, GSourceFunc trampoline, Function function) {
    g_source_set_callback(source, trampoline, new Function(std::move(function)), &free_callback<Function>);
    g_source_attach(source, context);
    return GlibSource(source);
}

}  // namespace

void GlibSource::reset() noexcept {
    if (GSource* source = std::exchange(source_, nullptr)) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

GlibSource repeat_every(GMainContext* context, unsigned interval_ms, std::function<void()> tick) {
    return attach(g_timeout_source_new(interval_ms), context, &on_tick, std::move(tick));
}

GlibSource watch_fd(GMainContext* context, int fd, GIOCondition conditions,
                    std::function<void(GIOCondition)> ready) {
    return attach(fd_watch_new(fd, conditions), context, G_SOURCE_FUNC(&on_fd),
                  std::move(ready));
}

GlibSource call_soon(GMainContext* context, std::function<void()> once) {
    return attach(g_idle_source_new(), context, &on_once, std::move(once));
}

}  // namespace trevanqo::platform
