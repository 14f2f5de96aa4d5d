/*
 * Opens pseudo-terminal pairs and points port numbers at them through the environment, so that
 * tests can drive a serial control without hardware. A test creates the pair first, maps a port to
 * its slave path, then opens the control. Both classes undo their work on destruction, and failed
 * system calls on the pair surface as std::system_error.
 */
#include "serial_pty.h"

#include <cerrno>
#include <cstdlib>
#include <pty.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "platform/port_map.h"

namespace trevanqo::platform::testing {

namespace {
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

Pty::Pty() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) fail("openpty");
    slave_path_ = name;
}

Pty::~Pty() {
    hang_up();
    if (slave_ >= 0) ::close(slave_);
}

void Pty::write(std::string_view bytes) const {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write to pty master");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Pty::hang_up() {
    if (master_ >= 0) ::close(master_);
    // The -1 lets the destructor call this again after a test has hung up, without closing a
    // descriptor number that may since belong to something else.
    master_ = -1;
}

termios Pty::slave_attributes() const {
    termios attributes{};
    if (::tcgetattr(slave_, &attributes) != 0) fail("tcgetattr on pty slave");
    return attributes;
}

PortMapping::PortMapping(int port, const std::string& device) : variable_(port_variable(port)) {
    // The old value is copied, as setenv may invalidate it. Nested mappings of one port unwind
    // correctly when destroyed in reverse order.
    if (const char* old = std::getenv(variable_.c_str())) {
        had_value_ = true;
        old_value_ = old;
    }
    ::setenv(variable_.c_str(), device.c_str(), 1);
}

PortMapping::~PortMapping() {
    if (had_value_)
        ::setenv(variable_.c_str(), old_value_.c_str(), 1);
    else
        ::unsetenv(variable_.c_str());
}

}  // namespace trevanqo::platform::testing
