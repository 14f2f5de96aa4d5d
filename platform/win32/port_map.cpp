// The numbering of serial ports on Windows: port n is \\.\COMn, the
// device namespace name that reaches every COM port, COM10 and above
// included. TREVANQO_PORT_<n> may name another device, as on Linux.
#include "platform/port_map.h"

#include <cstdlib>

namespace trevanqo::platform {

std::string port_variable(int port) { return "TREVANQO_PORT_" + std::to_string(port); }

std::string device_for_port(int port) {
    const char* chosen = std::getenv(port_variable(port).c_str());
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return "\\\\.\\COM" + std::to_string(port);
}

}  // namespace trevanqo::platform
