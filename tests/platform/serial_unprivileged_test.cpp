// Exclusive opens as an unprivileged user. Root passes TIOCEXCL, so only a
// user without privileges shows that the flag is set while the port is
// open and cleared before it closes (on a pseudo-terminal the flag
// outlives the close, and left set it would lock the user out for good).
// The test forks and drops to nobody in the child, which needs root; it
// is skipped otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "automation/error.h"
#include "platform/serial_port.h"
#include "serial_pty.h"

namespace trevanqo::platform {
namespace {

using testing::PortMapping;
using testing::Pty;

// Each step the child fails at exits with its own code.
enum Step : int {
    Passed = 0,
    DropPrivileges = 10,
    FirstOpen,
    SecondOpenRefused,
    PlainOpenRefused,
    ReopenAfterClose,
    PlainOpenAfterClose,
};

const char* describe(int code) {
    switch (code) {
        case DropPrivileges: return "could not become nobody";
        case FirstOpen: return "the first open failed";
        case SecondOpenRefused: return "a second control opened the port, or failed with another error";
        case PlainOpenRefused: return "a program without the lock opened the port (TIOCEXCL not set)";
        case ReopenAfterClose: return "the port could not be opened again after the close (TIOCNXCL not cleared)";
        case PlainOpenAfterClose: return "the device stayed exclusive after the last close";
        default: return "unexpected exit";
    }
}

int scenario_as(uid_t uid, gid_t gid, const std::string& device) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
        return DropPrivileges;
    TermiosSerialControl first, second;
    first.CommPort(3);
    second.CommPort(3);
    try {
        first.PortOpen(true);
    } catch (const automation::Error&) {
        return FirstOpen;
    }
    try {
        second.PortOpen(true);
        return SecondOpenRefused;
    } catch (const automation::Error& e) {
        if (e.number() != automation::E_PORT_ALREADY_OPEN ||
            e.description() != "cannot open " + device + ": Device or resource busy")
            return SecondOpenRefused;
    }
    int plain = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (plain >= 0 || errno != EBUSY) return PlainOpenRefused;

    first.PortOpen(false);
    try {
        second.PortOpen(true);
    } catch (const automation::Error&) {
        return ReopenAfterClose;
    }
    second.PortOpen(false);
    plain = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (plain < 0) return PlainOpenAfterClose;
    ::close(plain);
    return Passed;
}

TEST(SerialUnprivileged, ASecondOpenFailsAndTheCloseLetsTheUserOpenAgain) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (nobody == nullptr || nogroup == nullptr) GTEST_SKIP() << "no user nobody or group nogroup";

    Pty pty;
    ASSERT_EQ(fchown(pty.slave(), nobody->pw_uid, nogroup->gr_gid), 0);
    ASSERT_EQ(fchmod(pty.slave(), 0600), 0);
    PortMapping mapping(3, pty.slave_path());

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(scenario_as(nobody->pw_uid, nogroup->gr_gid, pty.slave_path()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died with status " << status;
    EXPECT_EQ(WEXITSTATUS(status), Passed) << describe(WEXITSTATUS(status));
}

}  // namespace
}  // namespace trevanqo::platform
