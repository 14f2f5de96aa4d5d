// Helpers that run a GLib main context for a bounded time: for tools and
// tests that drive the receiver without a GApplication of their own.
#pragma once

#include <chrono>
#include <functional>

#include <glib.h>

namespace trevanqo::platform {

// Iterates `context` (null: the thread default) until `done` returns true
// or `timeout` has passed, whichever comes first; blocks between events.
// Returns whether `done` became true.
bool iterate_until(GMainContext* context, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout);

// Iterates `context` for `duration`, dispatching whatever comes.
void iterate_for(GMainContext* context, std::chrono::milliseconds duration);

}  // namespace trevanqo::platform
