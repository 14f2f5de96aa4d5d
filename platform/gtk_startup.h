// Starting GTK 4 for the monitor window, once per process.
#pragma once

namespace trevanqo::platform::detail {

// True when GTK 4 runs on a display in this process and a window can be
// made. The first call decides for the life of the process: it stays false
// when there is no display, when GTK cannot start, or when GTK 3 (or 2) is
// already loaded, since those cannot share a process with GTK 4.
bool gtk_ready();

}  // namespace trevanqo::platform::detail
