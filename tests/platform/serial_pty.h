// A pseudo-terminal pair for the serial tests: the test writes to the
// master as a GPS receiver would and inspects the line through its own
// descriptor of the slave, which the control under test opens by path.
#pragma once

#include <string>
#include <string_view>

#include <termios.h>

namespace trevanqo::platform::testing {

class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Writes all of `bytes` to the master.
    void write(std::string_view bytes) const;
    // Closes the master: the slave side sees a hang-up.
    void hang_up();
    // The slave's line settings as the driver holds them.
    termios slave_attributes() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// Sets TREVANQO_PORT_<port> for the life of the object, then restores it.
class PortMapping {
public:
    PortMapping(int port, const std::string& device);
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

private:
    std::string variable_;
    bool had_value_ = false;
    std::string old_value_;
};

}  // namespace trevanqo::platform::testing
