// The one door between the serial layer and the operating system.
//
// Every system call of the serial control goes through a PosixSeam: open,
// close, read, ioctl, flock, tcgetattr and tcsetattr. Production code uses
// the seam that calls the C library; a test derives from it and overrides
// the raw calls to inject EINTR, EIO or EAGAIN without a device.
//
// The public calls retry EINTR here, in this one place, so no caller loops
// on it. close() is the exception: Linux releases the descriptor even when
// close is interrupted, and a retry could close a descriptor that another
// open has just been given.
#pragma once

#include <sys/stat.h>
#include <termios.h>

namespace trevanqo::platform {

class PosixSeam {
public:
    virtual ~PosixSeam() = default;

    // The seam of the running process: plain C library calls.
    static PosixSeam& system();

    // Each returns what the C call returns and leaves errno as it set it.
    int open(const char* path, int flags);
    int close(int fd);
    int fstat(int fd, struct stat& status);
    long read(int fd, void* buffer, unsigned long size);
    int ioctl(int fd, unsigned long request);  // argument-less requests
    int flock(int fd, int operation);
    int tcgetattr(int fd, termios& attributes);
    int tcsetattr(int fd, int when, const termios& attributes);
    int tcflush(int fd, int queue);

protected:
    // The raw calls, one C call each, no retry. Tests override these.
    virtual int raw_open(const char* path, int flags);
    virtual int raw_close(int fd);
    virtual int raw_fstat(int fd, struct stat& status);
    virtual long raw_read(int fd, void* buffer, unsigned long size);
    virtual int raw_ioctl(int fd, unsigned long request);
    virtual int raw_flock(int fd, int operation);
    virtual int raw_tcgetattr(int fd, termios& attributes);
    virtual int raw_tcsetattr(int fd, int when, const termios& attributes);
    virtual int raw_tcflush(int fd, int queue);
};

}  // namespace trevanqo::platform
