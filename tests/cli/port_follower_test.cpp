// `trevanqo monitor --device PATH` follows a receiver that is plugged in
// late, unplugged and plugged back in. The device is a symbolic link to a
// pseudo-terminal's slave, made when the test "plugs in" and removed (with
// the pseudo-terminal closed, which hangs the line up) when it "unplugs".
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"

namespace trevanqo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string EXE = TREVANQO_EXE;
const std::string SENTENCE = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A receiver: a pseudo-terminal whose slave the link names.
class Receiver {
public:
    explicit Receiver(const std::string& link) : link_(link) {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        // The slave is the port's: the receiver keeps only the master, so
        // that closing it hangs the line up.
        close(slave_);
        fs::create_symlink(name, link_);
    }
    ~Receiver() { unplug(); }
    void send() const {
        if (master_ >= 0) (void)!write(master_, SENTENCE.data(), SENTENCE.size());
    }
    void unplug() {
        if (master_ < 0) return;
        std::error_code ec;
        fs::remove(link_, ec);
        close(master_);
        master_ = -1;
    }

private:
    std::string link_;
    int master_ = -1, slave_ = -1;
};

class PortFollowing : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void start(const std::string& device = "") {
        const std::string chosen = device.empty() ? link_ : device;
        pid_ = fork();
        if (pid_ == 0) {
            scratch_.enter_fresh_account();
            const int out = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            execl(EXE.c_str(), EXE.c_str(), "monitor", "--no-gui", "--format", "json", "--device", chosen.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return read_file(dir_ + "/err"); }
    std::string out() const { return read_file(dir_ + "/out"); }

    // Waits up to `limit` for `part` to show `count` times in the file
    // `which` ("out" or "err"), sending a sentence every 100 ms meanwhile.
    bool wait_for(const std::string& which, const std::string& part, std::size_t count,
                  const Receiver* receiver = nullptr, std::chrono::milliseconds limit = 15s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (occurrences(read_file(dir_ + "/" + which), part) >= count) return true;
            if (receiver) receiver->send();
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    const ScratchDir scratch_{"follow"};
    const std::string dir_ = scratch_.path();
    const std::string link_ = dir_ + "/gps";
    pid_t pid_ = -1;
};

TEST_F(PortFollowing, PluggedInLateUnpluggedAndBackAgain) {
    start();
    const std::string missing = "the port is closed: cannot open " + link_ + ": No such file or directory";
    ASSERT_TRUE(wait_for("err", missing, 1)) << err();
    // Several attempts while it is missing: still one line.
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(occurrences(err(), missing), 1u) << err();

    {
        Receiver receiver(link_);
        ASSERT_TRUE(wait_for("out", "{\"event\":\"NewReading\"", 1, &receiver)) << err();
        EXPECT_EQ(occurrences(err(), "the port of " + link_ + " is open"), 1u) << err();
        receiver.unplug();
    }
    ASSERT_TRUE(wait_for("err", "the port hung up: " + link_ + " is gone; trying again every 2 s", 1)) << err();
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(occurrences(err(), missing), 1u) << "a hang-up is told as such, once:\n" << err();

    const std::size_t readings_before = occurrences(out(), "{\"event\":\"NewReading\"");
    Receiver again(link_);
    ASSERT_TRUE(wait_for("out", "{\"event\":\"NewReading\"", readings_before + 1, &again)) << err();
    EXPECT_EQ(occurrences(err(), "the port of " + link_ + " is open"), 2u) << err();
    EXPECT_EQ(stop(), 0);
}

// A network receiver (a TCP server on loopback) that starts late and
// drops the connection is followed the same way.
TEST_F(PortFollowing, ANetworkReceiverThatStartsLateAndDropsTheConnection) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string device = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    start(device);  // bound, not listening: connections are refused
    ASSERT_TRUE(wait_for("err", "Connection refused; trying again every 2 s", 1)) << err();
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(occurrences(err(), "the port is closed: "), 1u) << "one line, not one per attempt:\n" << err();
    // Nothing to plug in on a network port: the hint names the connection.
    EXPECT_EQ(occurrences(err(), "hint: nothing accepts connections at " + device + " yet"), 1u) << err();
    EXPECT_EQ(occurrences(err(), "plug the receiver in"), 0u) << err();

    ASSERT_EQ(listen(listener, 1), 0);
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 10000), 1) << err();
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    bool read_one = false;
    for (int i = 0; i < 100 && !read_one; ++i) {
        (void)!write(connection, SENTENCE.data(), SENTENCE.size());
        std::this_thread::sleep_for(100ms);
        read_one = occurrences(out(), "{\"event\":\"NewReading\"") > 0;
    }
    EXPECT_TRUE(read_one) << err();
    EXPECT_TRUE(wait_for("err", "the port of " + device + " is open", 1)) << err();

    close(connection);
    close(listener);
    EXPECT_TRUE(wait_for("err", "the port hung up: ", 1)) << err();
    EXPECT_EQ(stop(), 0);
}

// The program and the libraries it loads, copied into `folder` in the build
// tree's layout (tools/, component/, and lib/ for LD_LIBRARY_PATH), for a
// user who cannot reach the build tree: a clone under a 0700 folder, as
// mktemp -d makes. Returns the copied program.
std::string copy_program_for_another_user(const std::string& folder) {
    const std::string program = folder + "/tools/trevanqo";
    fs::create_directories(folder + "/tools");
    fs::create_directories(folder + "/component");
    fs::create_directories(folder + "/lib");
    fs::copy_file(EXE, program);
    fs::copy_file(TREVANQO_SERVER_LIBRARY, folder + "/component/libtrevanqo.so");
    fs::copy_file(TREVANQO_AUTOMATION_LIBRARY,
                  folder + "/lib/" + fs::path(TREVANQO_AUTOMATION_LIBRARY).filename().string());
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    return program;
}

// Permission denied does not mend itself: the reason, a hint, exit 1.
// Root opens any file, so as root the monitor runs as nobody, from a copy
// that nobody can reach.
TEST_F(PortFollowing, PermissionDeniedEndsWithTheReasonAndAHint) {
    const std::string device = dir_ + "/locked";
    std::ofstream(device) << "";
    fs::permissions(device, fs::perms::none);
    fs::permissions(dir_, fs::perms::all);
    std::string program = EXE;
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv to run as nobody";
        program = copy_program_for_another_user(dir_ + "/as-nobody");
        as_user = "env LD_LIBRARY_PATH='" + dir_ + "/as-nobody/lib' setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    }
    const CommandResult r = run_command(scratch_.fresh_account() + "timeout 30 " + as_user + program +
                                        " monitor --no-gui --device '" + device + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the port did not open: cannot open " + device + ": Permission denied"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("hint: add yourself to the dialout group"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace trevanqo::testing
