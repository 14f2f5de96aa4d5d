// The platform a GPS created by a host runs on: the process's one platform,
// defined by the platform library the program links (platform/ on Linux:
// termios serial ports, the GLib main loop of the thread-default context,
// the GTK monitor window when a display exists; platform/win32/ on
// Windows).
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo {

std::shared_ptr<receiver::PlatformServices> default_platform();

}  // namespace trevanqo
