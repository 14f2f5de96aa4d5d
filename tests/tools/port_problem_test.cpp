// Which port errors the follower waits out (missing, busy) and which end
// the monitor (permission denied, anything else), from the reason texts
// the serial control gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/port_follower.h"

namespace trevanqo::tools {
namespace {

TEST(PortProblem, TheSystemsReasonDecides) {
    const struct {
        int error_number;
        PortProblem expected;
    } rows[] = {
        {ENOENT, PortProblem::Missing},           {ENODEV, PortProblem::Missing},
        {ENXIO, PortProblem::Missing},            {EBUSY, PortProblem::Busy},
        {EACCES, PortProblem::PermissionDenied},  {EPERM, PortProblem::PermissionDenied},
        {ENOTTY, PortProblem::Other},             {EIO, PortProblem::Other},
    };
    for (const auto& row : rows) {
        const std::string reason = std::string("cannot open /dev/ttyUSB0: ") + std::strerror(row.error_number);
        EXPECT_EQ(classify_port_error(reason), row.expected) << reason;
    }
    EXPECT_EQ(classify_port_error("cannot configure /dev/ttyUSB0: the driver did not take these line settings"),
              PortProblem::Other);
}

}  // namespace
}  // namespace trevanqo::tools
