// Listening sockets handed over by a service manager (systemd's socket
// activation, or systemd-socket-activate): the protocol of sd_listen_fds,
// read from the environment, so that the program needs no libsystemd.
#pragma once

#include <vector>

namespace trevanqo::tools {

// The descriptors 3 .. 3+$LISTEN_FDS-1 when $LISTEN_PID is this process
// (so that a child started later does not take them too), marked
// close-on-exec; empty otherwise. The variables are removed either way.
std::vector<int> activated_sockets();

}  // namespace trevanqo::tools
