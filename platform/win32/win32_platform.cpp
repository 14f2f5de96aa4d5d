/*
 * Hands the receiver its Windows services. One speedup is shared by the clock, which multiplies by
 * it, and the timers, which divide by it, so both run at the same pace.
 */
#include "platform/win32/win32_platform.h"

#include "platform/win32/comm_serial_control.h"
#include "platform/win32/local_clock.h"
#include "platform/win32/monitor_window.h"
#include "platform/win32/win32_timer.h"

namespace trevanqo::platform::win32 {

Win32Platform::Win32Platform(Win32PlatformOptions options) : options_(options) {
    // Raised to at least 1 before anything uses it, since start_timer divides by it.
    if (options_.time_speedup < 1) options_.time_speedup = 1;
    clock_ = std::make_unique<LocalClock>(options_.time_speedup);
}

Win32Platform::~Win32Platform() = default;

std::unique_ptr<receiver::SerialControl> Win32Platform::create_serial_control() {
    return std::make_unique<CommSerialControl>();
}

std::unique_ptr<receiver::Timer> Win32Platform::start_timer(int interval_ms, std::function<void()> tick) {
    // 60000 ms at speedup 60 becomes 1000 ms.
    int scaled = interval_ms / options_.time_speedup;
    // 5 ms at speedup 10 would divide to 0, which start_win32_timer takes as a timer that never
    // ticks, so a positive interval stays at least 1.
    if (interval_ms > 0 && scaled == 0) scaled = 1;
    return start_win32_timer(scaled, std::move(tick));
}

const receiver::Clock& Win32Platform::clock() const { return *clock_; }

std::unique_ptr<receiver::WindowView> Win32Platform::create_window_view(const receiver::WindowState& state,
                                                                        receiver::WindowCommands& commands) {
    if (options_.headless) return nullptr;
    return create_monitor_window(state, commands);
}

std::shared_ptr<receiver::PlatformServices> make_win32_platform(Win32PlatformOptions options) {
    return std::make_shared<Win32Platform>(options);
}

}  // namespace trevanqo::platform::win32
