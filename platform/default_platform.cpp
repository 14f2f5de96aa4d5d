// The platform of a GPS created by a host, on Linux: chosen by linking
// this library, so the component itself names no platform.
#include "component/default_platform.h"

#include "platform/linux_platform.h"

namespace trevanqo {

std::shared_ptr<receiver::PlatformServices> default_platform() {
    // One platform serves every GPS of the process; each GPS still gets its
    // own serial control, timer and window from it.
    static std::shared_ptr<receiver::PlatformServices> platform = platform::make_linux_platform();
    return platform;
}

}  // namespace trevanqo
