/*
 * Ties a repeating GLib source to the receiver's Timer interface, so that the ticks last as long
 * as the timer object.
 */
#include "platform/glib_timer.h"

#include "platform/glib_source.h"

namespace trevanqo::platform {

namespace {

class GlibTimer final : public receiver::Timer {
public:
    explicit GlibTimer(GlibSource source) : source_(std::move(source)) {}

private:
    GlibSource source_;
};

}  // namespace

std::unique_ptr<receiver::Timer> start_glib_timer(int interval_ms, std::function<void()> tick) {
    // Without this check a negative interval would become a huge unsigned one in the cast; the
    // caller still gets a non-null timer, holding an empty source.
    if (interval_ms <= 0) return std::make_unique<GlibTimer>(GlibSource());
    return std::make_unique<GlibTimer>(repeat_every(g_main_context_get_thread_default(),
                                                    static_cast<unsigned>(interval_ms), std::move(tick)));
}

}  // namespace trevanqo::platform
