// The platform of a GPS created by a host on Windows: the process's one
// Win32 platform (COM ports, SetTimer, the local clock, the monitor
// window). Each GPS still gets its own serial control, timer and window,
// on the thread that loads its receiver: a COM apartment thread, whose
// message loop carries the port's notifications and the heartbeat.
#include "component/default_platform.h"

#include "platform/win32/win32_platform.h"

namespace trevanqo {

std::shared_ptr<receiver::PlatformServices> default_platform() {
    static std::shared_ptr<receiver::PlatformServices> platform = platform::win32::make_win32_platform();
    return platform;
}

}  // namespace trevanqo
