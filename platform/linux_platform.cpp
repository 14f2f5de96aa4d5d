/*
 * Gives a receiver its serial control, timers, clock and window on Linux. One speed-up factor
 * drives both the clock and the timers, so intervals shrink as clock time quickens; the clock
 * alone stays owned here.
 */
#include "platform/linux_platform.h"

#include "platform/glib_timer.h"
#include "platform/mapped_serial_control.h"
#include "platform/system_clock.h"

#if TREVANQO_HAVE_GTK
#include "platform/gtk_module_loader.h"
#endif

namespace trevanqo::platform {

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : options_(options) {
    // Clamped before the clock takes the factor, and so that start_timer never divides by 0.
    if (options_.time_speedup < 1) options_.time_speedup = 1;
    clock_ = std::make_unique<SystemClock>(options_.time_speedup);
}

LinuxPlatform::~LinuxPlatform() = default;

std::unique_ptr<receiver::SerialControl> LinuxPlatform::create_serial_control() {
    return std::make_unique<MappedSerialControl>();
}

std::unique_ptr<receiver::Timer> LinuxPlatform::start_timer(int interval_ms, std::function<void()> tick) {
    int scaled = interval_ms / options_.time_speedup;
    // Keeps a positive interval from truncating to 0: at a factor of 60, 500 ms becomes 8, while
    // 30 ms becomes 0 and is raised to 1.
    if (interval_ms > 0 && scaled == 0) scaled = 1;
    return start_glib_timer(scaled, std::move(tick));
}

const receiver::Clock& LinuxPlatform::clock() const { return *clock_; }

std::unique_ptr<receiver::WindowView> LinuxPlatform::create_window_view(const receiver::WindowState& state,
                                                                        receiver::WindowCommands& commands) {
#if TREVANQO_HAVE_GTK
    if (!options_.headless) return deferred_gtk_window_view(state, commands);
#endif
    return nullptr;
}

bool LinuxPlatform::has_gtk() { return TREVANQO_HAVE_GTK != 0; }

std::shared_ptr<receiver::PlatformServices> make_linux_platform(LinuxPlatformOptions options) {
    return std::make_shared<LinuxPlatform>(options);
}

}  // namespace trevanqo::platform
