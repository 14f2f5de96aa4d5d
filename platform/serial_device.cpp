#include "platform/serial_device.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include "platform/serial_errors.h"

namespace trevanqo::platform {

Descriptor open_exclusive(PosixSeam& seam, const std::string& device, const LineSettings& settings) {
    Descriptor fd(seam, seam.open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throw os_failure("open", device, errno);

    termios attributes{};
    if (seam.tcgetattr(fd.get(), attributes) != 0) throw os_failure("open", device, errno);
    if (seam.flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw os_failure("open", device, errno);
    if (seam.ioctl(fd.get(), TIOCEXCL) != 0) throw os_failure("open", device, errno);
    try {
        configure(seam, fd.get(), device, settings);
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
    if (seam.tcsetattr(fd, TCSANOW, wanted) != 0) throw os_failure("configure", device, errno);

    // tcsetattr succeeds when the driver took any part of the request, so
    // read back what it kept.
    termios applied{};
    if (seam.tcgetattr(fd, applied) != 0) {
        int reason = errno;
        seam.tcsetattr(fd, TCSANOW, previous);
        throw os_failure("configure", device, reason);
    }
    if (!line_settings_took(applied, settings)) {
        seam.tcsetattr(fd, TCSANOW, previous);
        throw settings_not_taken(device);
    }
}

void release_exclusive(PosixSeam& seam, Descriptor& fd) {
    if (!fd) return;
    // Nothing to report if these fail: the device may be gone already,
    // and the close below releases the lock anyway.
    seam.ioctl(fd.get(), TIOCNXCL);
    seam.flock(fd.get(), LOCK_UN);
    fd.reset();
}

}  // namespace trevanqo::platform
