// The monitor window's look: fonts and compact control metrics.
#pragma once

#include <gdk/gdk.h>

namespace trevanqo::platform::detail {

// The CSS class of the monitor window; every rule is scoped under it, so a
// host's own windows keep their look.
inline constexpr const char* MONITOR_CSS_CLASS = "trevanqo-monitor";
// The CSS class of the six value labels and the port label.
inline constexpr const char* VALUE_CSS_CLASS = "value";

// Adds the monitor's style sheet to `display`, once.
void install_monitor_style(GdkDisplay* display);

}  // namespace trevanqo::platform::detail
