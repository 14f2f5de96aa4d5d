/*
 * Collects the sockets a service manager passed to this process, reading the environment variables
 * before removing them; call it before other threads start, since unsetenv changes the environment
 * they share.
 */
#include "tools/socket_activation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace trevanqo::tools {

namespace {

// A whole positive decimal number, or -1.
long positive_number(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Text such as "3x" leaves `end` short of the terminator, and an overflowing number sets
    // errno, so both give -1.
    return (errno == 0 && *end == '\0' && value > 0) ? value : -1;
}

}  // namespace

std::vector<int> activated_sockets() {
    constexpr int FIRST = 3;  // SD_LISTEN_FDS_START
    const long pid = positive_number(std::getenv("LISTEN_PID"));
    const long count = positive_number(std::getenv("LISTEN_FDS"));
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    std::vector<int> sockets;
    if (pid != static_cast<long>(getpid()) || count <= 0) return sockets;
    for (int fd = FIRST; fd < FIRST + count; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        // A number that is not an open descriptor is skipped, so the result can hold fewer than
        // `count` entries.
        if (flags < 0) continue;
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        sockets.push_back(fd);
    }
    return sockets;
}

}  // namespace trevanqo::tools
