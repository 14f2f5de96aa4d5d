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
    return attach(g_unix_fd_source_new(fd, conditions), context, G_SOURCE_FUNC(&on_fd),
                  std::move(ready));
}

GlibSource call_soon(GMainContext* context, std::function<void()> once) {
    return attach(g_idle_source_new(), context, &on_once, std::move(once));
}

}  // namespace trevanqo::platform
