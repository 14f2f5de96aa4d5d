// The monitor window in GTK 4: a view that mirrors the receiver's window
// state and reports the user's actions to the receiver.
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform {

// A GTK 4 window for `state`, hidden until the state says it is visible.
// Null when there is no display, when GTK cannot start, or when the
// process already runs GTK 3 (the two cannot share a process): the
// receiver then goes on headless.
std::unique_ptr<receiver::WindowView> create_gtk_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands);

}  // namespace trevanqo::platform
