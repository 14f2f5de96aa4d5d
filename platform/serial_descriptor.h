// An owned file descriptor: move-only, -1 when it owns nothing, closed
// through its seam when it is destroyed or reset.
#pragma once

#include <utility>

#include "platform/posix_seam.h"

namespace trevanqo::platform {

class Descriptor {
public:
    Descriptor() noexcept = default;
    Descriptor(PosixSeam& seam, int fd) noexcept : seam_(&seam), fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept
        : seam_(other.seam_), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            seam_ = other.seam_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    void reset() noexcept {
        if (fd_ >= 0) seam_->close(std::exchange(fd_, -1));
    }

private:
    PosixSeam* seam_ = nullptr;
    int fd_ = -1;
};

}  // namespace trevanqo::platform
