// Sources of the GLib main loop, owned and typed.
//
// A GlibSource owns one attached GSource: destroying it removes the source
// from its context. The callbacks live on the heap, owned by GLib and
// freed when the source is finalized, so an owner may destroy its source
// from inside that source's own callback (a timer whose tick ends the
// receiver, a watch whose hang-up closes the port): GLib keeps the
// callback alive until it returns.
//
// An exception cannot cross the C frames of the main loop, and a
// notification has no caller to report it to, so one that escapes a
// callback is dropped there.
#pragma once

#include <functional>
#include <utility>

#include <glib.h>

namespace trevanqo::platform {

class GlibSource {
public:
    GlibSource() noexcept = default;
    explicit GlibSource(GSource* attached) noexcept : source_(attached) {}
    GlibSource(GlibSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    GlibSource& operator=(GlibSource&& other) noexcept {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
        }
        return *this;
    }
    GlibSource(const GlibSource&) = delete;
    GlibSource& operator=(const GlibSource&) = delete;
    ~GlibSource() { reset(); }

    bool active() const noexcept { return source_ != nullptr; }
    void reset() noexcept;

private:
    GSource* source_ = nullptr;
};

// Calls `tick` every `interval_ms` on `context` until the source is reset.
GlibSource repeat_every(GMainContext* context, unsigned interval_ms, std::function<void()> tick);

// Calls `ready` on `context` whenever `fd` shows one of `conditions`
// (G_IO_HUP and G_IO_ERR are always reported), until the source is reset.
// A loop nested inside `ready` does not call it again: the descriptor waits
// until `ready` returns. The watch costs one poll per readiness and no
// wake-up of the loop (see glib_source.cpp).
GlibSource watch_fd(GMainContext* context, int fd, GIOCondition conditions,
                    std::function<void(GIOCondition)> ready);

// Calls `once` on `context` at its next iteration, then the source ends.
GlibSource call_soon(GMainContext* context, std::function<void()> once);

}  // namespace trevanqo::platform
