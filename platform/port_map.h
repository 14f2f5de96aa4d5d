// The platform's numbering of serial ports.
//
// Port n is /dev/ttyS<n-1> by default, the way the machine's first serial
// port is COM1. The environment variable TREVANQO_PORT_<n> (n in decimal,
// as in TREVANQO_PORT_3=/dev/ttyUSB0) gives any number a device of the
// user's choice: a USB receiver, a pseudo-terminal. An empty value counts
// as unset. The map is read anew at every open, so a host in the same
// process may change it with setenv between opens.
#pragma once

#include <string>

namespace trevanqo::platform {

inline constexpr int FIRST_PORT = 1;
inline constexpr int LAST_PORT = 255;

// The device path of port `port` (FIRST_PORT..LAST_PORT) as the
// environment maps it now.
std::string device_for_port(int port);

// The name of the environment variable that overrides port `port`.
std::string port_variable(int port);

}  // namespace trevanqo::platform
