/*
 * Finds the device path of a port, the environment's choice first: port 3 without one becomes
 * /dev/ttyS2.
 */
#include "platform/port_map.h"

#include <cstdlib>

namespace trevanqo::platform {

std::string port_variable(int port) { return "TREVANQO_PORT_" + std::to_string(port); }

std::string device_for_port(int port) {
    const char* chosen = std::getenv(port_variable(port).c_str());
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace trevanqo::platform
