// The heartbeat on Windows: SetTimer on a message-only window, so that it
// ticks on the thread that started it, inside whatever message loop that
// thread runs. An interval of 0 or less gives a timer that never ticks.
#pragma once

#include <functional>
#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform::win32 {

std::unique_ptr<receiver::Timer> start_win32_timer(int interval_ms, std::function<void()> tick);

}  // namespace trevanqo::platform::win32
