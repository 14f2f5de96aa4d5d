// The receiver's repeating timer on the GLib main loop: a timeout source
// on the thread-default main context of the thread that starts it,
// removed when the timer is destroyed. An interval of 0 or less never
// ticks, as a timer control with interval 0 is disabled.
#pragma once

#include <functional>
#include <memory>

#include <glib.h>

#include "receiver/platform_services.h"

namespace trevanqo::platform {

std::unique_ptr<receiver::Timer> start_glib_timer(int interval_ms, std::function<void()> tick);

}  // namespace trevanqo::platform
