// The receiver's platform on Linux: the serial control of the port map
// (termios devices and network ports), a GLib
// timeout for the heartbeat, the local clock, and the GTK 4 monitor
// window when the build has it and a display is there (else headless).
//
// How a host runs it: the receiver lives on one thread, the one that
// creates it, and everything it does happens in callbacks of that
// thread's GLib main context (the thread default, or the global default
// context when none is pushed): the serial control's fd watch and the
// heartbeat's timeout. So that thread must run a GLib main loop, or
// iterate the context. A GTK 4 application (g_application_run) and a Qt
// application (QCoreApplication::exec, with Qt's default GLib event
// dispatcher) already run one on their main thread and get the receiver's
// events with no extra work. A plain program runs g_main_loop_run, or
// iterates with platform/glib_main_loop.h. The monitor window is GTK 4's,
// and GTK 4 runs on the global default context only: a receiver that shows
// its window lives on the thread that runs that context.
//
// Nothing polls: an idle receiver wakes only for serial data and the
// heartbeat's ticks.
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform {

struct LinuxPlatformOptions {
    // Divides every timer interval and multiplies the passage of clock
    // time: 1 for real time. Tests and benches set it higher to see the
    // heartbeat and the no-data watchdog without waiting minutes.
    int time_speedup = 1;
    // Never create a window, even where GTK could show one.
    bool headless = false;
};

class LinuxPlatform final : public receiver::PlatformServices {
public:
    explicit LinuxPlatform(LinuxPlatformOptions options = {});
    ~LinuxPlatform() override;

    std::unique_ptr<receiver::SerialControl> create_serial_control() override;
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override;
    const receiver::Clock& clock() const override;
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override;

    // Whether this build can show the GTK 4 window at all.
    static bool has_gtk();

private:
    LinuxPlatformOptions options_;
    std::unique_ptr<receiver::Clock> clock_;
};

std::shared_ptr<receiver::PlatformServices> make_linux_platform(LinuxPlatformOptions options = {});

}  // namespace trevanqo::platform
