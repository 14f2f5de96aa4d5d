/*
 * Carries the serial layer's system calls in two steps: a public call holds the retry rule, and a
 * virtual raw call makes one C call. A test that overrides a raw call therefore still runs through
 * the real retry. Results and errno pass through unchanged, so a caller must read errno before its
 * next call.
 */
#include "platform/posix_seam.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trevanqo::platform {

namespace {

// Repeats an interrupted call until it completes or fails for another reason.
template <class Call>
auto retry_interrupted(Call call) {
    // errno counts only after -1, since a successful call may leave an old EINTR in place. A read
    // interrupted twice that then returns 40 takes three passes and yields 40. The passes have no
    // limit, so an override that reports EINTR must stop doing so at some point.
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

}  // namespace

PosixSeam& PosixSeam::system() {
    // Built at the first call, and the language makes that safe across threads.
    static PosixSeam seam;
    return seam;
}

int PosixSeam::open(const char* path, int flags) {
    return retry_interrupted([&] { return raw_open(path, flags); });
}
int PosixSeam::close(int fd) { return raw_close(fd); }
int PosixSeam::fstat(int fd, struct stat& status) {
    return retry_interrupted([&] { return raw_fstat(fd, status); });
}
long PosixSeam::read(int fd, void* buffer, unsigned long size) {
    return retry_interrupted([&] { return raw_read(fd, buffer, size); });
}
int PosixSeam::ioctl(int fd, unsigned long request) {
    return retry_interrupted([&] { return raw_ioctl(fd, request); });
}
int PosixSeam::flock(int fd, int operation) {
    return retry_interrupted([&] { return raw_flock(fd, operation); });
}
int PosixSeam::tcgetattr(int fd, termios& attributes) {
    return retry_interrupted([&] { return raw_tcgetattr(fd, attributes); });
}
int PosixSeam::tcsetattr(int fd, int when, const termios& attributes) {
    return retry_interrupted([&] { return raw_tcsetattr(fd, when, attributes); });
}
int PosixSeam::tcflush(int fd, int queue) {
    return retry_interrupted([&] { return raw_tcflush(fd, queue); });
}

// The leading :: is needed: a plain open here would name the member, which calls raw_open again
// without end. No mode is passed, so flags must not ask to create a file.
int PosixSeam::raw_open(const char* path, int flags) { return ::open(path, flags); }
int PosixSeam::raw_close(int fd) { return ::close(fd); }
int PosixSeam::raw_fstat(int fd, struct stat& status) { return ::fstat(fd, &status); }
long PosixSeam::raw_read(int fd, void* buffer, unsigned long size) { return ::read(fd, buffer, size); }
int PosixSeam::raw_ioctl(int fd, unsigned long request) { return ::ioctl(fd, request); }
int PosixSeam::raw_flock(int fd, int operation) { return ::flock(fd, operation); }
int PosixSeam::raw_tcgetattr(int fd, termios& attributes) { return ::tcgetattr(fd, &attributes); }
int PosixSeam::raw_tcsetattr(int fd, int when, const termios& attributes) {
    return ::tcsetattr(fd, when, &attributes);
}
int PosixSeam::raw_tcflush(int fd, int queue) { return ::tcflush(fd, queue); }

}  // namespace trevanqo::platform
