// Faults the operating system can return, injected through the OS seam
// into a control on a real pseudo-terminal: interrupted calls are retried,
// EAGAIN ends a read, EIO means the device is gone, and a failing open
// leaves nothing open behind it.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>

#include "automation/error.h"
#include "platform/glib_main_loop.h"
#include "platform/serial_port.h"
#include "serial_pty.h"
#include "serial_recorder.h"

namespace trevanqo::platform {
namespace {

using namespace std::chrono_literals;
using testing::PortMapping;
using testing::Pty;
using testing::SerialRecorder;

// Keys for the seam's two maps, one for each system call the seam can count and fail.
enum class Call { Open, Close, Read, Ioctl, Flock, Tcgetattr, Tcsetattr, Tcflush };

// A seam that passes calls to the system, counts them, and fails the next
// call of a kind with a chosen errno when told to.
class FaultySeam : public PosixSeam {
public:
    // Arms a fault for the next `times` calls of this kind, replacing one still pending for it.
    // Other kinds are unaffected, so several faults can be armed before one open.
    void fail_next(Call call, int error_number, int times = 1) { faults_[call] = {error_number, times}; }
    // Counts attempts, not successes: inject() counts before it decides whether to fail, so a call
    // interrupted twice and then let through adds 3.
    int calls(Call call) const {
        auto it = calls_.find(call);
        return it == calls_.end() ? 0 : it->second;
    }
    // Opens that succeeded minus closes attempted. An open refused with EACCES gives 1 - 1 - 0 =
    // 0; one that succeeds but is closed after a failed flock gives 1 - 0 - 1 = 0.
    int open_descriptors() const { return calls(Call::Open) - failed_opens_ - calls(Call::Close); }
    std::vector<unsigned long> ioctls;

protected:
    int raw_open(const char* path, int flags) override {
        // The comma counts the failure and still returns -1, leaving the errno that inject() set.
        if (inject(Call::Open)) return ++failed_opens_, -1;
        int fd = PosixSeam::raw_open(path, flags);
        if (fd < 0) ++failed_opens_;
        return fd;
    }
    int raw_close(int fd) override { return inject(Call::Close) ? -1 : PosixSeam::raw_close(fd); }
    long raw_read(int fd, void* buffer, unsigned long size) override {
        return inject(Call::Read) ? -1 : PosixSeam::raw_read(fd, buffer, size);
    }
    int raw_ioctl(int fd, unsigned long request) override {
        // Recorded before the fault is applied, so a request that fails is in the list too.
        ioctls.push_back(request);
        return inject(Call::Ioctl) ? -1 : PosixSeam::raw_ioctl(fd, request);
    }
    int raw_flock(int fd, int operation) override {
        return inject(Call::Flock) ? -1 : PosixSeam::raw_flock(fd, operation);
    }
    int raw_tcgetattr(int fd, termios& attributes) override {
        return inject(Call::Tcgetattr) ? -1 : PosixSeam::raw_tcgetattr(fd, attributes);
    }
    int raw_tcsetattr(int fd, int when, const termios& attributes) override {
        return inject(Call::Tcsetattr) ? -1 : PosixSeam::raw_tcsetattr(fd, when, attributes);
    }
    int raw_tcflush(int fd, int queue) override {
        return inject(Call::Tcflush) ? -1 : PosixSeam::raw_tcflush(fd, queue);
    }

private:
    struct Fault {
        int error_number;
        int times;
    };
    // Every override asks here first, which makes this the one place where calls are counted. A
    // true result means the caller must return -1 without reaching the system. A used-up fault
    // stays in the map with times at 0 and has no further effect.
    bool inject(Call call) {
        ++calls_[call];
        auto it = faults_.find(call);
        if (it == faults_.end() || it->second.times == 0) return false;
        --it->second.times;
        // Set last, so that nothing can overwrite it before the control reads it.
        errno = it->second.error_number;
        return true;
    }
    std::map<Call, Fault> faults_;
    std::map<Call, int> calls_;
    int failed_opens_ = 0;
};

// Members are destroyed in reverse order, so the control goes first and can still close its port
// through the seam, with the pseudo-terminal still there.
class SerialFaults : public ::testing::Test {
protected:
    Pty pty;
    PortMapping mapping{3, pty.slave_path()};
    FaultySeam seam;
    // Optional so that a test can destroy the control early and then inspect what the seam
    // recorded.
    std::optional<TermiosSerialControl> control{std::in_place, seam};

    // Needs a closed port, since an open one refuses CommPort.
    void open() {
        control->CommPort(3);
        control->Settings("4800,N,8,1");
        control->PortOpen(true);
    }
};

TEST_F(SerialFaults, InterruptedCallsAreRetried) {
    // Each step of the open is interrupted twice, so it must be tried a third time; a step without
    // a retry would make PortOpen throw.
    for (Call call : {Call::Open, Call::Tcgetattr, Call::Flock, Call::Ioctl, Call::Tcsetattr, Call::Tcflush})
        seam.fail_next(call, EINTR, 2);
    open();
    EXPECT_TRUE(control->PortOpen());

    SerialRecorder recorder(*control);
    // Armed before the write, so the first three reads of these bytes are interrupted and the
    // fourth delivers all 11.
    seam.fail_next(Call::Read, EINTR, 3);
    pty.write("after EINTR");
    ASSERT_TRUE(recorder.await_bytes(11));
    EXPECT_EQ(recorder.received, "after EINTR");
    EXPECT_TRUE(control->PortOpen());
}

TEST_F(SerialFaults, EagainEndsAReadWithoutClosing) {
    open();
    SerialRecorder recorder(*control, /*read_on_comm=*/false);
    pty.write("waiting");
    ASSERT_TRUE(recorder.await_event("OnComm"));
    seam.fail_next(Call::Read, EAGAIN);
    // The watch had already taken the bytes off the line before it raised OnComm, so Input can
    // return them even though its own read gets EAGAIN.
    EXPECT_EQ(control->Input(), "waiting");
    EXPECT_EQ(control->Input(), "");
    iterate_for(nullptr, 50ms);
    EXPECT_TRUE(control->PortOpen());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"OnComm"});
}

TEST_F(SerialFaults, AnArrivalCostsOneReadAndTheNextPollIsTrusted) {
    open();
    SerialRecorder recorder(*control);
    const std::string sentence = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n";
    for (int i = 1; i <= 3; ++i) {
        const int reads_before = seam.calls(Call::Read);
        pty.write(sentence);
        // await_bytes takes the running total: with a 70-byte sentence it waits for 70, 140 and
        // then 210.
        ASSERT_TRUE(recorder.await_bytes(i * sentence.size())) << "arrival " << i;
        // A short read took everything; no read that ends in EAGAIN follows.
        EXPECT_EQ(seam.calls(Call::Read) - reads_before, 1) << "arrival " << i;
    }
    EXPECT_EQ(recorder.count("OnComm"), 3u);
}

TEST_F(SerialFaults, AFullReadAsksAgainUntilAShortOne) {
    open();
    SerialRecorder recorder(*control, /*read_on_comm=*/false);
    // 4196 bytes: a first read that fills the buffer cannot tell whether more is waiting, so
    // another must follow it.
    std::string burst(4096 + 100, 'x');  // one full read buffer and more
    pty.write(burst);
    ASSERT_TRUE(iterate_until(nullptr, [&] { return recorder.count("OnComm") > 0; }, std::chrono::seconds(5)));
    iterate_for(nullptr, 50ms);
    std::string got;
    // The burst may come out in pieces, with the loop run between them. The limit of 10 rounds
    // turns lost bytes into a failed comparison instead of a hang.
    for (int i = 0; i < 10 && got.size() < burst.size(); ++i) {
        got += control->Input();
        iterate_for(nullptr, 20ms);
    }
    EXPECT_EQ(got, burst);
}

TEST_F(SerialFaults, EioInTheWatchClosesThePortThenRaisesOnHangupOnce) {
    open();
    SerialRecorder recorder(*control);
    // The fault hits the watch's read, so the "x" is never taken and no OnComm may precede the
    // hang-up.
    seam.fail_next(Call::Read, EIO);
    pty.write("x");
    ASSERT_TRUE(recorder.await_event("OnHangup"));
    EXPECT_FALSE(control->PortOpen());
    EXPECT_EQ(seam.open_descriptors(), 0);
    // Gives a wrongly repeated OnHangup time to show up.
    iterate_for(nullptr, 100ms);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"OnHangup"});
}

TEST_F(SerialFaults, EioOrEnxioInADirectInputClosesAtOnceAndNotifiesLater) {
    std::vector<std::string> events;
    control->set_handlers({.OnComm = {}, .OnHangup = [&] { events.push_back("OnHangup"); }});
    for (int error_number : {EIO, ENXIO}) {
        SCOPED_TRACE(error_number);
        open();
        // Drops the first round's event, which would otherwise look like a notification raised
        // inside Input.
        events.clear();
        seam.fail_next(Call::Read, error_number);
        // Nothing was written, so the error comes from Input's own read. The port is closed by the
        // time Input returns, but OnHangup waits for the loop, so the caller's handler does not
        // run in the middle of its own call.
        EXPECT_EQ(control->Input(), "");
        EXPECT_FALSE(control->PortOpen());
        EXPECT_TRUE(events.empty()) << "OnHangup raised inside Input";
        ASSERT_TRUE(iterate_until(nullptr, [&] { return !events.empty(); }, std::chrono::seconds(5)));
        EXPECT_EQ(events, std::vector<std::string>{"OnHangup"});
    }
}

TEST_F(SerialFaults, AFailedOpenLeavesNothingOpen) {
    struct Row {
        int line;
        Call call;
        int error_number;
        automation::HRESULT number;
        std::string description;
    };
    const std::string device = pty.slave_path();
    // Each row fails one step of the open and gives the error the caller sees. EBUSY from open and
    // EWOULDBLOCK from flock must give the same number and text, as both mean another holder has
    // the device. A refused tcsetattr says "configure" instead of "open".
    const Row rows[] = {
        {__LINE__, Call::Open, EACCES, automation::runtime_error(70), "cannot open " + device + ": Permission denied"},
        {__LINE__, Call::Open, EBUSY, automation::E_PORT_ALREADY_OPEN, "cannot open " + device + ": Device or resource busy"},
        {__LINE__, Call::Flock, EWOULDBLOCK, automation::E_PORT_ALREADY_OPEN, "cannot open " + device + ": Device or resource busy"},
        {__LINE__, Call::Ioctl, ENOTTY, automation::E_INVALID_PORT_NUMBER, "cannot open " + device + ": Inappropriate ioctl for device"},
        {__LINE__, Call::Tcsetattr, EINVAL, automation::runtime_error(8015), "cannot configure " + device + ": Invalid argument"},
        {__LINE__, Call::Tcflush, EIO, automation::runtime_error(8010), "cannot open " + device + ": Input/output error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        // Without this, requests from earlier rows would count for this one.
        seam.ioctls.clear();
        seam.fail_next(row.call, row.error_number);
        try {
            open();
            ADD_FAILURE() << "the open succeeded";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), row.number);
            EXPECT_EQ(e.description(), row.description);
        }
        EXPECT_FALSE(control->PortOpen());
        EXPECT_EQ(seam.open_descriptors(), 0);
        // Once TIOCEXCL was set, it was cleared again before the close.
        bool set = std::find(seam.ioctls.begin(), seam.ioctls.end(), TIOCEXCL) != seam.ioctls.end();
        bool cleared = std::find(seam.ioctls.begin(), seam.ioctls.end(), TIOCNXCL) != seam.ioctls.end();
        // In the Ioctl row the failed request is still on the seam's list although exclusive mode
        // was never set, so no clearing is expected there.
        EXPECT_EQ(set && row.call != Call::Ioctl, cleared);
    }
    // Nothing is left held: the next open works.
    open();
    EXPECT_TRUE(control->PortOpen());
}

TEST_F(SerialFaults, SettingsTheDriverRefusesOnAnOpenPortKeepTheOldOnes) {
    open();
    // The fault is used up by the new settings, so it never reaches the driver, and a later
    // tcsetattr would go through.
    seam.fail_next(Call::Tcsetattr, EINVAL);
    EXPECT_THROW(control->Settings("9600,E,7,2"), automation::Error);
    EXPECT_EQ(control->Settings(), "4800,N,8,1");
    termios line = pty.slave_attributes();
    EXPECT_EQ(cfgetispeed(&line), B4800);
    EXPECT_TRUE(control->PortOpen());
}

// A driver that accepts tcsetattr but keeps its own rate, as a USB adapter
// without the requested rate does.
class DriverWithOneRate : public PosixSeam {
protected:
    // Reports success while forcing 9600 baud; the other fields, such as stop bits, pass through
    // unchanged. The return value alone cannot reveal this, only reading the settings back can.
    int raw_tcsetattr(int fd, int when, const termios& attributes) override {
        termios kept = attributes;
        cfsetispeed(&kept, B9600);
        cfsetospeed(&kept, B9600);
        return PosixSeam::raw_tcsetattr(fd, when, kept);
    }
};

TEST(SerialDriver, SettingsTheDriverDoesNotKeepAreRefused) {
    Pty pty;
    PortMapping mapping(3, pty.slave_path());
    DriverWithOneRate seam;
    TermiosSerialControl control(seam);
    control.CommPort(3);
    control.Settings("9600,N,8,1");
    control.PortOpen(true);

    try {
        // Changes two things on purpose: the driver ignores the 4800 but does take the second stop
        // bit. CSTOPB would therefore stay set unless the control puts the old settings back after
        // noticing the wrong rate.
        control.Settings("4800,N,8,2");
        ADD_FAILURE() << "the driver's refusal went unnoticed";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number(), automation::runtime_error(8015));
        EXPECT_EQ(e.description(), "cannot configure " + pty.slave_path() + ": the driver did not take these line settings");
    }
    EXPECT_EQ(control.Settings(), "9600,N,8,1");
    EXPECT_TRUE(control.PortOpen());
    termios line = pty.slave_attributes();
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u) << "the previous settings were not restored";

    control.PortOpen(false);
    // With the port closed there is no driver to ask, so the text is accepted here and the refusal
    // comes at the open.
    control.Settings("4800,N,8,1");
    EXPECT_THROW(control.PortOpen(true), automation::Error);
    EXPECT_FALSE(control.PortOpen());
}

TEST_F(SerialFaults, ClosingAndDestroyingReleaseTheDescriptor) {
    open();
    EXPECT_EQ(seam.open_descriptors(), 1);
    control->PortOpen(false);
    EXPECT_EQ(seam.open_descriptors(), 0);
    // The last request must be the one that gives up exclusive use.
    EXPECT_EQ(seam.ioctls.back(), static_cast<unsigned long>(TIOCNXCL));
    control->PortOpen(true);
    // Destroys the control with its port still open, so the destructor has to do the same release
    // as PortOpen(false).
    control.reset();
    EXPECT_EQ(seam.open_descriptors(), 0);
    EXPECT_EQ(seam.ioctls.back(), static_cast<unsigned long>(TIOCNXCL));
}

}  // namespace
}  // namespace trevanqo::platform
