// The receiver on the real platform, end to end: a pseudo-terminal as the
// GPS, the termios control, the GLib loop, the heartbeat and the clock of
// LinuxPlatform (sped up where the watchdog has to speak).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"
#include "platform/serial_port.h"
#include "receiver/frm_gps.h"
#include "serial_pty.h"

namespace trevanqo::platform {
namespace {

using automation::Ref;
using namespace std::chrono_literals;
using receiver::Control;
using receiver::frmGPS;
using testing::PortMapping;
using testing::Pty;

// An RMC sentence without its line ending, which the tests add when they write it. The latitude
// field 4916.45 means 49 degrees and 16.45 minutes, so 49 + 16.45 / 60 = 49.274166.
const std::string SENTENCE = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68";

struct EventLog : receiver::ReceiverEvents {
    std::vector<std::string> events;
    float latitude = 0;
    void NewReading(Ref<GPS_Reading>& Position) override {
        events.push_back("NewReading");
        latitude = Position->Latitude();
    }
    void Unlocked() override { events.push_back("Unlocked"); }
    void NoData() override { events.push_back("NoData"); }
    bool saw(const std::string& name) const { return std::find(events.begin(), events.end(), name) != events.end(); }
};

// LinuxPlatform with a seam that counts opens and closes of the port.
class CountingPlatform : public receiver::PlatformServices {
public:
    // Timers, clock and window come from the real platform, but the serial control is built here
    // on the counting seam instead of being taken from real_.
    explicit CountingPlatform(LinuxPlatformOptions options) : real_(options) {}
    int opens = 0;
    int closes = 0;

    std::unique_ptr<receiver::SerialControl> create_serial_control() override {
        return std::make_unique<TermiosSerialControl>(seam_);
    }
    std::unique_ptr<receiver::Timer> start_timer(int interval_ms, std::function<void()> tick) override {
        return real_.start_timer(interval_ms, std::move(tick));
    }
    const receiver::Clock& clock() const override { return real_.clock(); }
    std::unique_ptr<receiver::WindowView> create_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) override {
        return real_.create_window_view(state, commands);
    }

private:
    struct Seam : PosixSeam {
        explicit Seam(CountingPlatform& owner) : owner(owner) {}
        CountingPlatform& owner;
        int raw_open(const char* path, int flags) override {
            int fd = PosixSeam::raw_open(path, flags);
            // Adds 1 for a valid descriptor and 0 for a failed open, so opens can be matched
            // against closes at the end of a test.
            owner.opens += fd >= 0;
            return fd;
        }
        int raw_close(int fd) override {
            ++owner.closes;
            return PosixSeam::raw_close(fd);
        }
    };
    LinuxPlatform real_;
    Seam seam_{*this};
};

// Members are built in declaration order: the pseudo-terminal, its mapping to port 3, the
// platform, then the receiver. The constructor enables the receiver, so each test starts with one
// open attempt already made.
class SerialReceiver : public ::testing::Test {
protected:
    Pty gps;
    PortMapping mapping{3, gps.slave_path()};
    std::shared_ptr<CountingPlatform> platform = std::make_shared<CountingPlatform>(LinuxPlatformOptions{.headless = true});
    Ref<frmGPS> receiver = frmGPS::create(platform);
    EventLog log;

    SerialReceiver() {
        receiver->set_events(&log);
        receiver->CommPort(3);
        receiver->Enable();
    }
    ~SerialReceiver() override {
        // The log is declared after the receiver and so is destroyed first; without detaching, the
        // receiver could be left with a pointer to a dead log. The receiver is null here when a
        // test has released it.
        if (receiver) receiver->set_events(nullptr);
    }

    // Checks both buttons, since an open port must show Disable and hide Enable.
    bool port_shown_open() const {
        return receiver->window().visible(Control::Button_Disable) &&
               !receiver->window().visible(Control::Button_Enable);
    }
    bool await(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return iterate_until(nullptr, done, timeout);
    }
};

TEST_F(SerialReceiver, ASentenceInThreeChunksIsDecodedOnce) {
    ASSERT_TRUE(port_shown_open()) << receiver->Last_Port_Error();
    const std::string line = SENTENCE + "\r\n";
    // The cuts give "$GPRMC,", then the text up to the middle of the speed field 000.5, and last
    // the rest with its line ending. No chunk but the last completes the line.
    const std::size_t cuts[] = {0, 7, 40, line.size()};
    for (int i = 0; i < 3; ++i) {
        gps.write(line.substr(cuts[i], cuts[i + 1] - cuts[i]));
        // Running the loop between writes lets each chunk be read by itself; written back to back,
        // they could arrive as one.
        iterate_for(nullptr, 20ms);
        if (i < 2) {
            EXPECT_TRUE(log.events.empty()) << "decoded before the line was complete";
        }
    }
    ASSERT_TRUE(await([&] { return !log.events.empty(); }));
    // Keeps the loop going after the first event, so that a second decoding of the same sentence
    // would show up.
    iterate_for(nullptr, 50ms);
    EXPECT_EQ(log.events, std::vector<std::string>{"NewReading"});
    EXPECT_FLOAT_EQ(log.latitude, 49.274166f);
    EXPECT_EQ(receiver->Last_NMEA_Sentence(), SENTENCE);
    EXPECT_EQ(receiver->window().text(Control::LastSentence), SENTENCE);
    EXPECT_EQ(receiver->statistics().decoded, 1u);
}

TEST_F(SerialReceiver, ASecondReceiverOnTheSamePortFailsSilentlyAndSeesNoData) {
    // 200 times real time: the 15 s heartbeat ticks every 75 ms and the
    // watchdog's minute passes in 0.3 s.
    auto fast = make_linux_platform({.time_speedup = 200, .headless = true});
    Ref<frmGPS> second = frmGPS::create(fast);
    EventLog second_log;
    second->set_events(&second_log);
    second->CommPort(3);
    second->Enable();  // no error escapes
    EXPECT_TRUE(second->window().visible(Control::Button_Enable));
    EXPECT_FALSE(second->window().visible(Control::Button_Disable));
    // The failure does not leave Enable as an exception, so the stored error text and the buttons
    // are where it can be seen.
    EXPECT_EQ(second->Last_Port_Error(), "cannot open " + gps.slave_path() + ": Device or resource busy");

    gps.write(SENTENCE + "\r\n");
    ASSERT_TRUE(await([&] { return second_log.saw("NoData"); }, 5s));
    // Looks at the first event alone: at this speed the watchdog may have more to report before
    // the loop stops.
    EXPECT_EQ(second_log.events.front(), "NoData");
    EXPECT_EQ(log.events, std::vector<std::string>{"NewReading"}) << "the first receiver kept the port";
    EXPECT_EQ(second->window().text(Control::txtLatitude), "No GPS Data");
    // second_log is declared after second and is destroyed before it, so it must be detached
    // first.
    second->set_events(nullptr);
}

TEST_F(SerialReceiver, RenumberingAnOpenPortClosesAndReopensIt) {
    Pty other;
    PortMapping other_mapping(4, other.slave_path());
    ASSERT_TRUE(port_shown_open());
    // The one open so far is that of the fixture's Enable. From here each renumbering must add one
    // open and one close.
    ASSERT_EQ(platform->opens, 1);

    receiver->CommPort(3);  // the same number: closed and reopened all the same
    EXPECT_EQ(platform->opens, 2);
    EXPECT_EQ(platform->closes, 1);
    EXPECT_TRUE(port_shown_open());

    receiver->CommPort(4);
    EXPECT_EQ(platform->opens, 3);
    EXPECT_EQ(platform->closes, 2);
    EXPECT_TRUE(port_shown_open());
    EXPECT_EQ(receiver->window().text(Control::label_COM_ID), "COM4:");
    // Both devices send the same sentence. Had the old port stayed in use, the log would hold two
    // readings instead of one.
    gps.write(SENTENCE + "\r\n");
    other.write(SENTENCE + "\r\n");
    ASSERT_TRUE(await([&] { return !log.events.empty(); }));
    iterate_for(nullptr, 50ms);
    EXPECT_EQ(log.events, std::vector<std::string>{"NewReading"}) << "read from both ports";

    // A number the control refuses: the old one stays and the port is reopened.
    receiver->CommPort(0);
    // The refused number still costs a reopening, the fourth, but the port number remains 4.
    EXPECT_EQ(receiver->CommPort(), 4);
    EXPECT_EQ(platform->opens, 4);
    EXPECT_TRUE(port_shown_open());

    // New settings reach the line of the reopened port.
    receiver->Settings("9600,N,8,2");
    // Line settings belong to the terminal and not to a descriptor, so the test's own slave
    // descriptor shows what the receiver set. CSTOPB set means two stop bits.
    termios line = other.slave_attributes();
    EXPECT_EQ(cfgetispeed(&line), B9600);
    EXPECT_NE(line.c_cflag & CSTOPB, 0u);
    EXPECT_TRUE(port_shown_open());
}

// Sums user and system time of the whole process, threads included. A loop spinning on poll spends
// much of its time in the kernel, so user time alone would understate it.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

TEST_F(SerialReceiver, HangUpShowsTheEnableButtonWithoutSpinningAndEnableOpensTheNewDevice) {
    ASSERT_TRUE(port_shown_open());
    gps.hang_up();
    ASSERT_TRUE(await([&] { return receiver->window().visible(Control::Button_Enable); }));
    EXPECT_FALSE(receiver->window().visible(Control::Button_Disable));

    // A hung-up descriptor keeps polling as ready, so a watch left on it would wake the loop
    // without pause and use close to 2 CPU seconds here. An idle loop stays far below the limit of
    // 0.3.
    double before = cpu_seconds();
    iterate_for(nullptr, 2s);
    EXPECT_LT(cpu_seconds() - before, 0.3) << "CPU seconds over 2 s of loop after the hang-up";

    // The device comes back (here: another pseudo-terminal as port 3).
    Pty back;
    // Overrides the fixture's mapping of port 3 until the test ends, when it puts the first
    // device's path back before the fixture restores the environment.
    PortMapping back_mapping(3, back.slave_path());
    receiver->Enable();
    EXPECT_TRUE(port_shown_open()) << receiver->Last_Port_Error();
    back.write(SENTENCE + "\r\n");
    ASSERT_TRUE(await([&] { return log.saw("NewReading"); }));
}

// The handler drops the test's reference to the receiver while the receiver is still delivering
// the event. Two sentences are sent in one write, so the second may already be buffered at that
// moment, and it must not produce another reading.
TEST_F(SerialReceiver, AReceiverReleasedInsideItsEventEndsCleanly) {
    struct Releaser : EventLog {
        Ref<frmGPS>* holder = nullptr;
        void NewReading(Ref<GPS_Reading>& Position) override {
            EventLog::NewReading(Position);
            // Detaching has to come before the reset, which empties the reference it goes through.
            holder->get()->set_events(nullptr);
            holder->reset();
        }
    } releaser;
    releaser.holder = &receiver;
    receiver->set_events(&releaser);
    gps.write(SENTENCE + "\r\n" + SENTENCE + "\r\n");
    ASSERT_TRUE(await([&] { return !receiver; }));
    iterate_for(nullptr, 50ms);
    EXPECT_EQ(releaser.events, std::vector<std::string>{"NewReading"});
    // Equal counts show that releasing the receiver also closed its port, although Disable was not
    // called.
    EXPECT_EQ(platform->closes, platform->opens) << "the port was left open";
}

}  // namespace
}  // namespace trevanqo::platform
