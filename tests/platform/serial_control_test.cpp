// The termios serial control on pseudo-terminals, through the real GLib
// main loop: line settings as the driver holds them, refused writes,
// the port map, exclusive opens, Input, OnComm and hang-up.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "automation/error.h"
#include "platform/glib_main_loop.h"
#include "platform/port_map.h"
#include "platform/serial_port.h"
#include "error_of.h"
#include "serial_pty.h"
#include "serial_recorder.h"

namespace trevanqo::platform {
namespace {

using automation::Error;
using testing::PortMapping;
using testing::Pty;
using testing::SerialRecorder;
using namespace std::chrono_literals;

constexpr int PTY_PORT = 3;

using testing::error_of;

std::string hex(automation::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
    return text;
}

class SerialOnPty : public ::testing::Test {
protected:
    Pty pty;
    PortMapping mapping{PTY_PORT, pty.slave_path()};
    TermiosSerialControl control;

    void open(const std::string& settings = "4800,N,8,1") {
        control.CommPort(PTY_PORT);
        control.Settings(settings);
        control.PortOpen(true);
    }
};

// --- line settings as the driver holds them --------------------------------

struct LineRow {
    int line;
    const char* settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // of PARENB | PARODD | CMSPAR
    bool two_stop_bits;
};

const LineRow LINE_ROWS[] = {
    {__LINE__, "4800,N,8,1", B4800, CS8, 0, false},
    {__LINE__, "9600,E,7,1", B9600, CS7, PARENB, false},
    {__LINE__, "19200,o,7,2", B19200, CS7, PARENB | PARODD, true},
    {__LINE__, "38400,M,7,1", B38400, CS7, PARENB | CMSPAR | PARODD, false},
    {__LINE__, "115200,s,8,2", B115200, CS8, PARENB | CMSPAR, true},
    {__LINE__, "300,N,5,2", B300, CS5, 0, true},
    {__LINE__, "921600,E,6,1", B921600, CS6, PARENB, false},
};

// Keeps the last line settings the control asked the driver for.
class RecordingSeam : public PosixSeam {
public:
    termios requested{};

protected:
    int raw_tcsetattr(int fd, int when, const termios& attributes) override {
        requested = attributes;
        return PosixSeam::raw_tcsetattr(fd, when, attributes);
    }
};

// A pseudo-terminal's driver holds 8 data bits and no parity whatever it
// is asked (it has no line to frame), so those two are checked on the
// request; everything else on what the driver holds.
void expect_line(const termios& t, const LineRow& row, bool frame_bits_too) {
    EXPECT_EQ(cfgetispeed(&t), row.speed);
    EXPECT_EQ(cfgetospeed(&t), row.speed);
    if (frame_bits_too) {
        EXPECT_EQ(t.c_cflag & CSIZE, row.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), row.parity);
    } else {
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), row.parity & (PARODD | CMSPAR));
    }
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, row.two_stop_bits);
    // Raw mode: no line editing, echo, translation or flow control; the
    // modem lines ignored; reads return at the first byte.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | INPCK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialLine, SettingsAreAppliedAtOpenAndToAnOpenPort) {
    for (const LineRow& row : LINE_ROWS) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.settings);
        Pty pty;
        PortMapping mapping(PTY_PORT, pty.slave_path());
        {
            RecordingSeam seam;
            TermiosSerialControl control(seam);
            control.CommPort(PTY_PORT);
            control.Settings(row.settings);
            control.PortOpen(true);
            expect_line(seam.requested, row, true);
            expect_line(pty.slave_attributes(), row, false);
        }
        RecordingSeam seam;
        TermiosSerialControl control(seam);
        control.CommPort(PTY_PORT);
        control.Settings("110,O,6,2");
        control.PortOpen(true);
        control.Settings(row.settings);
        EXPECT_TRUE(control.PortOpen());
        EXPECT_EQ(control.Settings(), row.settings);
        expect_line(seam.requested, row, true);
        expect_line(pty.slave_attributes(), row, false);
    }
}

// --- refused writes --------------------------------------------------------

TEST_F(SerialOnPty, RefusedSettingsKeepTheOldTextAndTheLine) {
    struct Row {
        int line;
        const char* text;
        const char* description;
    };
    const Row rows[] = {
        {__LINE__, "", "Invalid property value"},
        {__LINE__, "4800,N,8", "Invalid property value"},
        {__LINE__, "4800, N,8,1", "Invalid property value"},
        {__LINE__, "4800,X,8,1", "Invalid property value"},
        {__LINE__, "4800,N,9,1", "Invalid property value"},
        {__LINE__, "4800,N,8,1.5", "Invalid property value: 1.5 stop bits: termios has only 1 or 2"},
        {__LINE__, "14400,N,8,1", "Invalid property value: 14400 baud: termios has no such rate"},
    };
    open("19200,O,7,2");
    const termios before = pty.slave_attributes();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": \"" << row.text << "\"");
        for (bool opened : {true, false}) {
            if (control.PortOpen() != opened) control.PortOpen(opened);
            Error e = error_of([&] { control.Settings(row.text); });
            EXPECT_EQ(hex(e.number()), "800A017C");
            EXPECT_EQ(e.description(), row.description);
            EXPECT_EQ(control.Settings(), "19200,O,7,2");
            EXPECT_EQ(control.PortOpen(), opened);
        }
    }
    control.PortOpen(true);
    const termios after = pty.slave_attributes();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
}

TEST_F(SerialOnPty, RefusedPortNumbersKeepTheOldNumber) {
    control.CommPort(12);
    for (int port : {0, -1, 256, 1000, 32767, -32768}) {
        SCOPED_TRACE(port);
        Error e = error_of([&] { control.CommPort(static_cast<std::int16_t>(port)); });
        EXPECT_EQ(hex(e.number()), "800A1F42");
        EXPECT_EQ(e.description(), "Invalid port number");
        EXPECT_EQ(control.CommPort(), 12);
    }
    for (int port : {1, 255}) {
        control.CommPort(static_cast<std::int16_t>(port));
        EXPECT_EQ(control.CommPort(), port);
    }
}

// A terminal the port was opened on (a console, /dev/tty) gets its own
// settings back at the close, whether the port is closed, renumbered away
// from, or destroyed: it must not stay raw after the program.
TEST_F(SerialOnPty, ClosingRestoresTheDevicesSettings) {
    termios cooked = pty.slave_attributes();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL;
    cooked.c_oflag |= OPOST | ONLCR;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &cooked), 0);
    const termios before = pty.slave_attributes();
    const auto same = [&](const termios& now) {
        return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
               now.c_cflag == before.c_cflag && cfgetospeed(&now) == cfgetospeed(&before);
    };
    open("4800,E,7,1");
    ASSERT_FALSE(same(pty.slave_attributes())) << "the open made the line raw at 4800";
    control.PortOpen(false);
    EXPECT_TRUE(same(pty.slave_attributes())) << "after PortOpen(false)";
    {
        TermiosSerialControl destroyed;
        destroyed.CommPort(PTY_PORT);
        destroyed.PortOpen(true);
    }
    EXPECT_TRUE(same(pty.slave_attributes())) << "after the control's end";
}

TEST_F(SerialOnPty, AnOpenPortRefusesRenumberingAndASecondOpen) {
    open();
    for (auto write : {+[](TermiosSerialControl& c) { c.CommPort(4); },
                       +[](TermiosSerialControl& c) { c.CommPort(PTY_PORT); },
                       +[](TermiosSerialControl& c) { c.PortOpen(true); }}) {
        Error e = error_of([&] { write(control); });
        EXPECT_EQ(hex(e.number()), "800A1F45");
        EXPECT_EQ(e.description(), "Port already open");
        EXPECT_EQ(control.CommPort(), PTY_PORT);
        EXPECT_TRUE(control.PortOpen());
    }
    control.PortOpen(false);
    control.PortOpen(false);  // closing a closed port is no error
    control.CommPort(4);
    EXPECT_EQ(control.CommPort(), 4);
}

// --- the port map and open failures ----------------------------------------

TEST(SerialPortMap, DefaultsToTtySAndTheEnvironmentOverridesAtEveryOpen) {
    ::unsetenv("TREVANQO_PORT_1");
    ::unsetenv("TREVANQO_PORT_12");
    EXPECT_EQ(device_for_port(1), "/dev/ttyS0");
    EXPECT_EQ(device_for_port(12), "/dev/ttyS11");
    {
        PortMapping empty(12, "");
        EXPECT_EQ(device_for_port(12), "/dev/ttyS11");
    }

    Pty first, second;
    TermiosSerialControl control;
    control.CommPort(PTY_PORT);
    {
        PortMapping mapping(PTY_PORT, first.slave_path());
        control.PortOpen(true);
        EXPECT_EQ(control.device(), first.slave_path());
    }
    control.PortOpen(false);
    EXPECT_EQ(control.device(), "");
    PortMapping mapping(PTY_PORT, second.slave_path());
    control.PortOpen(true);
    EXPECT_EQ(control.device(), second.slave_path());

    SerialRecorder recorder(control);
    second.write("via the new mapping");
    first.write("not this one");
    ASSERT_TRUE(recorder.await_bytes(19));
    EXPECT_EQ(recorder.received, "via the new mapping");
}

TEST(SerialOpenFailure, CarriesTheSystemsReasonWithTheDevicePath) {
    struct Row {
        int line;
        const char* device;
        const char* number;
        const char* description;
    };
    const Row rows[] = {
        {__LINE__, "/nonexistent/ttyUSB0", "800A1F42", "cannot open /nonexistent/ttyUSB0: No such file or directory"},
        {__LINE__, "/dev/null", "800A1F42", "cannot open /dev/null: Inappropriate ioctl for device"},
        {__LINE__, "/tmp", "800A1F4A", "cannot open /tmp: Is a directory"},  // 8010: any other failure
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line << ": " << row.device);
        PortMapping mapping(PTY_PORT, row.device);
        TermiosSerialControl control;
        control.CommPort(PTY_PORT);
        Error e = error_of([&] { control.PortOpen(true); });
        EXPECT_EQ(hex(e.number()), row.number);
        EXPECT_EQ(e.description(), row.description);
        EXPECT_EQ(e.source(), "Trevanqo");
        EXPECT_FALSE(control.PortOpen());
        EXPECT_EQ(control.descriptor(), -1);
    }
}

TEST_F(SerialOnPty, ASecondOpenOfTheSameDeviceFailsUntilTheFirstCloses) {
    open();
    TermiosSerialControl other;
    other.CommPort(PTY_PORT);
    other.Settings("4800,N,8,1");
    Error e = error_of([&] { other.PortOpen(true); });
    EXPECT_EQ(hex(e.number()), "800A1F45");
    EXPECT_EQ(e.description(), "cannot open " + pty.slave_path() + ": Device or resource busy");
    EXPECT_FALSE(other.PortOpen());
    EXPECT_TRUE(control.PortOpen());

    control.PortOpen(false);
    other.PortOpen(true);
    EXPECT_TRUE(other.PortOpen());
}

// --- Input and OnComm ------------------------------------------------------

TEST_F(SerialOnPty, InputReturnsAndRemovesEveryByteValue) {
    open();
    SerialRecorder recorder(control);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    pty.write(all);
    ASSERT_TRUE(recorder.await_bytes(all.size()));
    EXPECT_EQ(recorder.received, all);
    EXPECT_EQ(control.Input(), "");
}

TEST_F(SerialOnPty, InputOutsideTheNotificationReadsWhatIsWaiting) {
    open();
    SerialRecorder recorder(control, /*read_on_comm=*/false);
    pty.write(std::string("a\0b\xff", 4));
    ASSERT_TRUE(recorder.await_event("OnComm"));
    pty.write("cd");
    iterate_for(nullptr, 50ms);  // the handler reads nothing: no spin, one OnComm per arrival
    EXPECT_LE(recorder.count("OnComm"), 2u);
    EXPECT_EQ(control.Input(), std::string("a\0b\xff" "cd", 6));
    EXPECT_EQ(control.Input(), "");
}

TEST_F(SerialOnPty, ASentenceInThreeChunksRaisesOnCommForEach) {
    const std::string sentence = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n";
    open();
    SerialRecorder recorder(control);
    iterate_for(nullptr, 100ms);
    EXPECT_TRUE(recorder.events.empty()) << "OnComm with nothing received";

    const std::size_t cuts[] = {0, 20, 45, sentence.size()};
    for (int i = 0; i < 3; ++i) {
        pty.write(sentence.substr(cuts[i], cuts[i + 1] - cuts[i]));
        ASSERT_TRUE(recorder.await_bytes(cuts[i + 1])) << "chunk " << i;
    }
    EXPECT_EQ(recorder.received, sentence);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"OnComm", "OnComm", "OnComm"}));
}

// The process's write(2) calls so far, as the kernel counts them.
long write_calls() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("syscw: ", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

// GLib wakes its loop with a write to a descriptor of its own whenever a
// source leaves or rejoins the poll set, as a source that may not recurse
// does around each of its dispatches. The port's watch does neither, so a
// sentence costs the loop no write: the only writes are the test's own, one
// a sentence to the line.
TEST_F(SerialOnPty, ASentenceCostsTheLoopNoWrite) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime writes of its own, probing memory through a pipe";
#endif
    open();
    SerialRecorder recorder(control);
    const std::string sentence = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B\r\n";
    pty.write(sentence);
    ASSERT_TRUE(recorder.await_bytes(sentence.size()));
    const long before = write_calls();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    for (std::size_t i = 2; i <= 11; ++i) {
        pty.write(sentence);
        ASSERT_TRUE(recorder.await_bytes(i * sentence.size())) << "sentence " << i;
    }
    EXPECT_EQ(write_calls() - before, 10);
}

// A host's handler may run a loop of its own (a modal dialog): the
// notification it runs in is not raised again inside it, and what arrived
// meanwhile is announced once the handler returns.
TEST_F(SerialOnPty, ALoopNestedInOnCommDoesNotReenterIt) {
    open();
    int depth = 0;
    int deepest = 0;
    std::string received;
    control.set_handlers({.OnComm =
                              [&] {
                                  ++depth;
                                  deepest = std::max(deepest, depth);
                                  received += control.Input();
                                  if (received == "first") {
                                      pty.write("second");
                                      iterate_for(nullptr, 100ms);
                                  }
                                  --depth;
                              },
                          .OnHangup = {}});
    pty.write("first");
    ASSERT_TRUE(iterate_until(nullptr, [&] { return received == "firstsecond"; }, std::chrono::seconds(5)));
    EXPECT_EQ(deepest, 1);
}

TEST_F(SerialOnPty, BytesFromBeforeTheOpenAndAfterTheCloseAreNotDelivered) {
    SerialRecorder recorder(control);
    pty.write("stale");
    open();
    pty.write("fresh");
    ASSERT_TRUE(recorder.await_bytes(5));
    control.PortOpen(false);
    pty.write("late");
    iterate_for(nullptr, 100ms);
    EXPECT_EQ(recorder.received, "fresh");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"OnComm"}));
}

// --- hang-up ---------------------------------------------------------------

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST_F(SerialOnPty, HangUpClosesThePortRaisesOnHangupAndDoesNotSpin) {
    open();
    SerialRecorder recorder(control);
    pty.write("last words");
    ASSERT_TRUE(recorder.await_bytes(10));
    pty.hang_up();
    ASSERT_TRUE(recorder.await_event("OnHangup"));
    EXPECT_FALSE(control.PortOpen());
    EXPECT_EQ(control.descriptor(), -1);

    // A busy loop would burn a whole core here; an idle one sleeps in poll.
    double before = cpu_seconds();
    iterate_for(nullptr, 2s);
    double spent = cpu_seconds() - before;
    EXPECT_LT(spent, 0.3) << "CPU seconds over 2 s of loop after the hang-up";
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"OnComm", "OnHangup"}));

    // The device is gone: a later open reports why, and the port stays closed.
    Error e = error_of([&] { control.PortOpen(true); });
    EXPECT_NE(e.description().find("cannot open " + pty.slave_path() + ": "), std::string::npos)
        << e.description();
    EXPECT_FALSE(control.PortOpen());
}

}  // namespace
}  // namespace trevanqo::platform
