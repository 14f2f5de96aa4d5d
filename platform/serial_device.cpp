#include "platform/serial_device.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include "platform/serial_errors.h"

namespace trevanqo::platform {

namespace {

// The kernel's pseudo-terminal slaves: Unix 98 (/dev/pts/N, majors 136 to
// 143) and the legacy BSD ones (/dev/ttyp0..., major 3).
bool is_pseudo_terminal(PosixSeam& seam, int fd) {
    struct stat status {};
    if (seam.fstat(fd, status) != 0 || !S_ISCHR(status.st_mode)) return false;
    unsigned kind = major(status.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3;
}

}  // namespace

Descriptor open_exclusive(PosixSeam& seam, const std::string& device, const LineSettings& settings,
                          termios* original) {
    Descriptor fd(seam, seam.open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throw os_failure("open", device, errno);

    termios attributes{};
    if (seam.tcgetattr(fd.get(), attributes) != 0) throw os_failure("open", device, errno);
    if (original) *original = attributes;
    if (seam.flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw os_failure("open", device, errno);
    if (seam.ioctl(fd.get(), TIOCEXCL) != 0) throw os_failure("open", device, errno);
    try {
        configure(seam, fd.get(), device, settings);
        // Bytes left in the driver from before this open belong to no one.
        if (seam.tcflush(fd.get(), TCIFLUSH) != 0) throw os_failure("open", device, errno);
    } catch (...) {
        release_exclusive(seam, fd);
        throw;
    }
    return fd;
}

void configure(PosixSeam& seam, int fd, const std::string& device, const LineSettings& settings) {
    termios previous{};
    if (seam.tcgetattr(fd, previous) != 0) throw os_failure("configure", device, errno);
    termios wanted = previous;
    apply_line_settings(wanted, settings);
    // tcsetattr reports success when the driver took any part of the
    // request, and glibc reports EINVAL when it took none of it (as a
    // pseudo-terminal does with a parity it cannot hold): judge by what the
    // driver kept.
    bool set = seam.tcsetattr(fd, TCSANOW, wanted) == 0;
    int set_error = errno;
    if (!set && set_error != EINVAL) throw os_failure("configure", device, set_error);

    termios applied{};
    if (seam.tcgetattr(fd, applied) != 0) {
        int reason = errno;
        seam.tcsetattr(fd, TCSANOW, previous);
        throw os_failure("configure", device, reason);
    }
    if (!line_settings_took(applied, settings, is_pseudo_terminal(seam, fd))) {
        seam.tcsetattr(fd, TCSANOW, previous);
        throw set ? settings_not_taken(device) : os_failure("configure", device, set_error);
    }
}

void release_exclusive(PosixSeam& seam, Descriptor& fd, const termios* original) {
    if (!fd) return;
    if (original) seam.tcsetattr(fd.get(), TCSANOW, *original);
    // Nothing to report if these fail: the device may be gone already,
    // and the close below releases the lock anyway.
    seam.ioctl(fd.get(), TIOCNXCL);
    seam.flock(fd.get(), LOCK_UN);
    fd.reset();
}

}  // namespace trevanqo::platform
