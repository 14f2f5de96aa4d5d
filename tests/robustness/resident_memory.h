// The process's resident memory, as the kernel counts it now (not the
// peak): the second field of /proc/self/statm, in pages.
#pragma once

#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace trevanqo::robustness {

// -1 when /proc cannot tell.
inline std::int64_t resident_bytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) return -1;
    const char* end = text + n;
    const char* p = text;
    while (p < end && *p != ' ') ++p;  // skip the total size
    std::int64_t resident_pages = 0;
    if (p == end || std::from_chars(p + 1, end, resident_pages).ec != std::errc{}) return -1;
    return resident_pages * ::sysconf(_SC_PAGESIZE);
}

}  // namespace trevanqo::robustness
