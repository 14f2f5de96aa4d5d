// What the receiver needs from its platform: a serial control, a repeating
// timer, the local clock and (when a display exists) a window view.
//
// The receiver creates its parts at its load, through this interface, and
// destroys them when it ends. The real Linux adapters live in platform/;
// the tests use fakes with a scripted serial line and manual time.
#pragma once

#include <functional>
#include <memory>

#include "automation/variant.h"
#include "receiver/serial_control.h"
#include "receiver/window_state.h"

namespace trevanqo::receiver {

// A repeating timer: it ticks from its creation until it is destroyed.
class Timer {
public:
    virtual ~Timer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time, to the whole second.
    virtual automation::Date now_local() const = 0;
};

// A view of the window state: it shows what the state holds and reports
// the user's clicks, edits and close requests to the commands.
class WindowView : public WindowStateObserver {
public:
    virtual ~WindowView() = default;
};

class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    virtual std::unique_ptr<SerialControl> create_serial_control() = 0;
    virtual std::unique_ptr<Timer> start_timer(int interval_ms, std::function<void()> tick) = 0;
    virtual const Clock& clock() const = 0;
    // Null when there is no display: the receiver then runs headless and
    // the window state alone records what a window would show.
    virtual std::unique_ptr<WindowView> create_window_view(const WindowState& state,
                                                           WindowCommands& commands) = 0;
};

}  // namespace trevanqo::receiver
