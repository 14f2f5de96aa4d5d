// The receiver's platform on Windows: the communications-API serial
// control, SetTimer for the heartbeat, GetLocalTime for the clock, and the
// monitor window in Win32 controls (headless when no window can be made,
// as under Wine without a display).
//
// How a host runs it: the receiver lives on the thread that creates it,
// and everything it does happens inside that thread's message loop: the
// serial control's notifications and the timer's ticks arrive as messages
// to message-only windows of that thread. Every Windows GUI host and every
// single-threaded COM apartment already runs such a loop; a console
// program pumps GetMessage/DispatchMessage (or MsgWaitForMultipleObjects)
// itself. Nothing polls: an idle receiver wakes only for serial data and
// the heartbeat.
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform::win32 {

struct Win32PlatformOptions {
    // Divides every timer interval and multiplies the passage of clock
    // time: 1 for real time. Tests set it higher to see the heartbeat and
    // the no-data watchdog without waiting minutes.
    int time_speedup = 1;
    // Never create a window.
    bool headless = false;
};

class Win32Platform final : public receiver::PlatformServices {
public:
    explicit Win32Platform(Win32PlatformOptions options = {});
    ~Win32Platform() override;

    std::unique_ptr<receiver::SerialControl> create_serial_control() override;
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override;
    const receiver::Clock& clock() const override;
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override;

private:
    Win32PlatformOptions options_;
    std::unique_ptr<receiver::Clock> clock_;
};

std::shared_ptr<receiver::PlatformServices> make_win32_platform(Win32PlatformOptions options = {});

}  // namespace trevanqo::platform::win32
