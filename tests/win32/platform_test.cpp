// The Win32 platform under Wine, against a pseudo-terminal as COM3 (see
// wine-pty-run): the settings texts and the device control block, the
// clock, the timer, the serial control's errors, data and hang-up, the
// receiver core on the platform from sentence to event, and (under a
// display, case "window") the monitor window's real controls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "automation/error.h"
#include "platform/serial_errors.h"
#include "platform/win32/comm_serial_control.h"
#include "platform/win32/local_clock.h"
#include "platform/win32/monitor_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_timer.h"
#include "receiver/frm_gps.h"
// After the object layer's headers: see platform/win32/comm_errors.h.
#include "check.h"
#include "platform/win32/comm_settings.h"
#include "platform/win32/window_icon.h"
#include "pty_peer.h"

namespace trevanqo::win32_test {
namespace {

using namespace std::chrono_literals;
using automation::Error;
using automation::HRESULT;
using automation::Ref;
using platform::win32::CommSerialControl;
using receiver::Control;
using receiver::frmGPS;

// FIX and NO_FIX differ only in the status letter, A against V, and so in the checksum: 'A' is
// 0x41 and 'V' 0x56, which differ by XOR 0x17, and 0x68 XOR 0x17 gives 0x7F. A change to any
// character between $ and * needs a new checksum.
const std::string FIX = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68";
const std::string NO_FIX = "$GPRMC,225446,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*7F";
// The simulator's sentence, with the checksum that the framing checks.
const std::string SIMULATED = "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71";

// The error a call raised: number and description; number 0 when none.
struct Raised {
    HRESULT number = 0;
    std::string description;
};

// Runs the call at once and turns a thrown Error into a value, so a test can compare it after
// further steps. Only automation::Error is caught; another exception passes through to the caller.
template <typename Call>
Raised raised_by(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return {error.number(), error.description()};
    }
    return {};
}

// An empty part is found in every text, so a table row with "" as its description accepts whatever
// description was raised.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- settings

void settings_texts_and_the_device_control_block() {
    using platform::MalformedSettings;
    using platform::Parity;
    using platform::SettingsFields;
    using platform::StopBits;
    using platform::UnsupportedSettings;
    using platform::win32::parse_comm_settings;

    // One accepted text with both results it must lead to: the parsed fields, and the Win32 codes
    // these become in the device control block.
    struct Good {
        const char* text;
        SettingsFields fields;
        DWORD baud;
        BYTE parity, data, stop;
    };
    // The rows together use the five parity letters, in both cases of letter, and the three stop
    // bit counts. 1.5 stop bits stand with 5 data bits, since the same count with 8 is refused
    // further down.
    const Good good[] = {
        {"4800,N,8,1", {4800, Parity::None, 8, StopBits::One}, 4800, NOPARITY, 8, ONESTOPBIT},
        {"9600,e,7,2", {9600, Parity::Even, 7, StopBits::Two}, 9600, EVENPARITY, 7, TWOSTOPBITS},
        {"110,O,5,1.5", {110, Parity::Odd, 5, StopBits::OneAndHalf}, 110, ODDPARITY, 5, ONE5STOPBITS},
        {"38400,M,6,1", {38400, Parity::Mark, 6, StopBits::One}, 38400, MARKPARITY, 6, ONESTOPBIT},
        {"1234567,s,8,2", {1234567, Parity::Space, 8, StopBits::Two}, 1234567, SPACEPARITY, 8, TWOSTOPBITS},
    };
    for (const Good& g : good) {
        auto parsed = parse_comm_settings(g.text);
        auto* fields = std::get_if<SettingsFields>(&parsed);
        CHECK(fields != nullptr);
        // Without parsed fields there is nothing to apply, so the failure above is recorded and
        // the next row still runs.
        if (fields == nullptr) continue;
        CHECK(*fields == g.fields);
        // A block as a port with flow control and parity checking left
        // it: BuildCommDCB sets the frame, the rest is switched off.
        DCB control{};
        control.DCBlength = sizeof control;
        // The switches are turned on first, so that the checks below prove they were cleared. From
        // an all-zero block they would pass even if nothing touched them.
        control.fOutxCtsFlow = control.fOutxDsrFlow = control.fOutX = control.fInX = TRUE;
        control.fParity = control.fErrorChar = control.fAbortOnError = TRUE;
        control.fRtsControl = RTS_CONTROL_HANDSHAKE;
        CHECK(platform::win32::apply_comm_settings(control, *fields));
        CHECK_EQ(control.BaudRate, g.baud);
        CHECK_EQ(int(control.Parity), int(g.parity));
        CHECK_EQ(int(control.ByteSize), int(g.data));
        CHECK_EQ(int(control.StopBits), int(g.stop));
        // fBinary is the one flag here that must end up set. The zeroed block starts with it off,
        // so applying the settings has to turn it on.
        CHECK(control.fBinary && !control.fParity && !control.fErrorChar && !control.fAbortOnError);
        CHECK(!control.fOutxCtsFlow && !control.fOutxDsrFlow && !control.fOutX && !control.fInX);
        CHECK_EQ(int(control.fRtsControl), RTS_CONTROL_ENABLE);
        CHECK_EQ(int(control.fDtrControl), DTR_CONTROL_ENABLE);
    }

    // Each text breaks one rule of the form: fields missing, a trailing comma, a leading zero, an
    // unknown parity letter, data bits outside 5 to 8, stop bits of 3, a leading blank or sign, a
    // doubled letter.
    const char* malformed[] = {"", "4800", "4800,N,8", "4800,N,8,1,", "04800,N,8,1", "4800,X,8,1", "4800,N,9,1",
                               "4800,N,4,1", "4800,N,8,3", " 4800,N,8,1", "+4800,N,8,1", "4800,NN,8,1"};
    for (const char* text : malformed) {
        // The kind of refusal matters: a text refused as UnsupportedSettings instead would fail
        // here.
        bool refused = std::holds_alternative<MalformedSettings>(parse_comm_settings(text));
        if (!refused) fail(__FILE__, __LINE__, std::string("not refused as malformed: ") + text);
    }

    // These texts are well formed but name a frame or speed that cannot be set, so the parser
    // answers with a reason, which the control later puts into its error description. 5 data bits
    // go with 1.5 stop bits, and 2 stop bits with the larger sizes.
    const std::pair<const char*, const char*> unsupported[] = {
        {"0,N,8,1", "0 baud"}, {"4800,N,5,2", "5 data bits with 2 stop bits"}, {"4800,N,8,1.5", "1.5 stop bits"}};
    for (const auto& [text, reason] : unsupported) {
        auto parsed = parse_comm_settings(text);
        auto* refusal = std::get_if<UnsupportedSettings>(&parsed);
        CHECK(refusal != nullptr);
        // Only part of the reason is compared, so its wording may grow around that part.
        if (refusal != nullptr && !contains(refusal->reason, reason))
            fail(__FILE__, __LINE__, std::string(text) + " gave the reason " + refusal->reason);
    }
}

// ------------------------------------------------------------------- clock

void the_clock_gives_local_time_in_whole_seconds() {
    using platform::win32::date_of;
    struct Case {
        platform::win32::LocalTime local;
        double date;
    };
    // Day 0 is 30 December 1899 and the time of day is a fraction of 86400 seconds: 12:34:56 is
    // 12*3600 + 34*60 + 56 = 45296 seconds. Before day 0 the fraction is still added, so 6:00 on
    // day -1 is -1 + 0.25 = -0.75, not -1.25.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{2003, 1, 1, 0, 0, 0}, 37622.0},
        {{2001, 1, 1, 12, 34, 56}, 36892.0 + 45296.0 / 86400.0},
        {{2024, 2, 29, 23, 59, 59}, 45351.0 + 86399.0 / 86400.0},
        {{1899, 12, 29, 6, 0, 0}, -1.0 + 0.25},
    };
    for (const Case& c : cases) CHECK_EQ(date_of(c.local), c.date);

    platform::win32::LocalClock clock;
    SYSTEMTIME before{};
    // The system time is read before the clock, so the clock can only be equal or later, barring a
    // change of the system's time.
    GetLocalTime(&before);
    double now = clock.now_local();
    double seconds = now * 86400.0;
    // Most whole seconds have no exact value as a fraction of a day, so the product is compared
    // with the nearest integer within a millisecond.
    CHECK(std::fabs(seconds - std::round(seconds)) < 1e-3);
    double expected = date_of({before.wYear, before.wMonth, before.wDay, before.wHour, before.wMinute,
                               before.wSecond});
    // Both values are whole seconds, and the second may turn between the two readings. A
    // difference of 1 s must therefore pass, while 2 s must not.
    CHECK(std::fabs(now - expected) * 86400.0 <= 1.5);

    // Sped up 600 times: each real millisecond is 0.6 s on the clock.
    ULONGLONG created = GetTickCount64();
    // Speedup 600 turns the 200 ms sleep below into about 120 s on this clock.
    platform::win32::LocalClock fast(600);
    double start = fast.now_local();
    ULONGLONG started = GetTickCount64();
    Sleep(200);
    ULONGLONG ended = GetTickCount64();
    double advanced = (fast.now_local() - start) * 86400.0;
    // The bounds bracket the true interval: started and ended lie inside the two clock readings
    // and give the least advance, while created and the last tick count lie outside them and give
    // the most. The extra second on each side allows for the clock's whole seconds.
    double least = static_cast<double>(ended - started) * 0.6 - 1.0;
    double most = static_cast<double>(GetTickCount64() - created) * 0.6 + 1.0;
    // The fixed floor of 100 s does not depend on the tick counts, so a clock running at real
    // speed fails even if those were wrong.
    if (advanced < least || advanced > most || advanced < 100.0)
        fail(__FILE__, __LINE__, "the fast clock advanced " + std::to_string(advanced) + " s, not " +
                                     std::to_string(least) + " to " + std::to_string(most));
}

// ------------------------------------------------------------------- timer

void the_timer_ticks_on_its_thread_until_destroyed() {
    const DWORD thread = GetCurrentThreadId();
    int ticks = 0;
    bool other_thread = false;
    // The callback holds references to ticks and other_thread, which are declared before the timer
    // and so outlive it.
    auto timer = platform::win32::start_win32_timer(20, [&] {
        ++ticks;
        // Once true, the flag stays true, so a single tick on a wrong thread is not hidden by
        // later good ones.
        other_thread = other_thread || GetCurrentThreadId() != thread;
    });
    CHECK(pump_until([&] { return ticks >= 5; }, 2s));
    CHECK(!other_thread);
    // The count is taken after the reset and the queue is then pumped for several periods, so a
    // tick already queued when the timer went would show up as a change.
    timer.reset();
    int at_stop = ticks;
    pump_for(150ms);
    CHECK_EQ(ticks, at_stop);

    int never = 0;
    // Interval 0 means no ticks. SetTimer itself raises 0 to its shortest interval, so this case
    // cannot simply be passed on to it.
    auto idle = platform::win32::start_win32_timer(0, [&] { ++never; });
    pump_for(100ms);
    CHECK_EQ(never, 0);
}

// ---------------------------------------------------------- serial control

// A control on COM3 whose handlers record what they saw.
struct RecordingControl {
    CommSerialControl control;
    std::string received;
    int notifications = 0;
    int hangups = 0;
    bool other_thread = false;
    // The thread that builds the recorder counts as the owner, and both handlers compare against
    // it.
    DWORD thread = GetCurrentThreadId();

    explicit RecordingControl(bool read_input = true) {
        // The handlers keep this, so a recorder must stay at the address where it was built.
        // read_input is copied into the first handler because the parameter is gone by the time a
        // notification comes.
        control.set_handlers({[this, read_input] {
                                  ++notifications;
                                  other_thread = other_thread || GetCurrentThreadId() != thread;
                                  if (read_input) received += control.Input();
                              },
                              [this] {
                                  ++hangups;
                                  other_thread = other_thread || GetCurrentThreadId() != thread;
                              }});
        // Only the number is chosen here. The port stays closed until the test opens it, so two
        // recorders can exist for the same port.
        control.CommPort(3);
    }
};

void refused_writes_keep_the_old_value() {
    CommSerialControl control;
    // Valid values are stored first, so the checks at the end can tell a kept value from a
    // default.
    control.CommPort(4);
    control.Settings("4800,N,8,1");
    struct Case {
        int line;
        Raised raised;
        HRESULT number;
        const char* description;
    };
    // The calls run in row order while the table is being built, so all four refusals have
    // happened before the first check. Each row keeps its own line number, because the loop's line
    // would not tell which row failed.
    const Case cases[] = {
        {__LINE__, raised_by([&] { control.CommPort(0); }), automation::E_INVALID_PORT_NUMBER, ""},
        {__LINE__, raised_by([&] { control.CommPort(256); }), automation::E_INVALID_PORT_NUMBER, ""},
        {__LINE__, raised_by([&] { control.Settings("4800,N,8"); }), automation::E_INVALID_PROPERTY_VALUE, ""},
        {__LINE__, raised_by([&] { control.Settings("4800,N,8,1.5"); }), automation::E_INVALID_PROPERTY_VALUE,
         "1.5 stop bits"},
    };
    for (const Case& c : cases) {
        if (c.raised.number != c.number)
            fail(__FILE__, c.line, "error " + std::to_string(c.raised.number) + ": " + c.raised.description);
        if (!contains(c.raised.description, c.description)) fail(__FILE__, c.line, c.raised.description);
    }
    // A refusal must leave no trace: number and settings are the earlier ones, and no attempt has
    // opened the port.
    CHECK_EQ(control.CommPort(), 4);
    CHECK_EQ(control.Settings(), "4800,N,8,1");
    CHECK(!control.PortOpen());
}

void open_failures_are_numbered_by_kind() {
    // COM5 is mapped to nothing in the prefix.
    CommSerialControl missing;
    missing.CommPort(5);
    // Opening is where the missing device shows up; choosing the number 5 raised nothing.
    Raised none = raised_by([&] { missing.PortOpen(true); });
    CHECK_EQ(none.number, automation::E_INVALID_PORT_NUMBER);
    CHECK(contains(none.description, "cannot open \\\\.\\COM5: "));
    CHECK(!missing.PortOpen());

    // A file is no serial port; the port map's variable reaches it.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string file = std::string(windows) + "\\win.ini";
    // The variable is set both in the process environment and through the C runtime, which keeps a
    // copy of its own that SetEnvironmentVariable does not update. Either way of reading it then
    // finds the file.
    SetEnvironmentVariableA("TREVANQO_PORT_6", file.c_str());
    _putenv_s("TREVANQO_PORT_6", file.c_str());
    CommSerialControl not_serial;
    not_serial.CommPort(6);
    Raised wrong = raised_by([&] { not_serial.PortOpen(true); });
    CHECK_EQ(wrong.number, automation::E_INVALID_PORT_NUMBER);
    // The description names the mapped path, not COM6, so the user sees what was really tried.
    CHECK(contains(wrong.description, "cannot open " + file + ": not a serial port"));
    CHECK(!not_serial.PortOpen());
    _putenv_s("TREVANQO_PORT_6", "");

    // An open port is held: a second control, a second open and a new
    // number are refused with 8005, until the first closes.
    RecordingControl first;
    first.control.PortOpen(true);
    CHECK(first.control.PortOpen());
    CHECK_EQ(first.control.device(), "\\\\.\\COM3");
    RecordingControl second;
    // The second control has the same valid number, so only the first one's hold on the device can
    // make this open fail.
    Raised busy = raised_by([&] { second.control.PortOpen(true); });
    CHECK_EQ(busy.number, automation::E_PORT_ALREADY_OPEN);
    CHECK(contains(busy.description, "cannot open \\\\.\\COM3: "));
    CHECK(!second.control.PortOpen());
    // The same error number covers two causes: the device is held by another control, as above, or
    // this control is itself open already.
    CHECK_EQ(raised_by([&] { first.control.PortOpen(true); }).number, automation::E_PORT_ALREADY_OPEN);
    CHECK_EQ(raised_by([&] { first.control.CommPort(4); }).number, automation::E_PORT_ALREADY_OPEN);
    CHECK_EQ(first.control.CommPort(), 3);
    // Settings change in place on the open port.
    CHECK_EQ(raised_by([&] { first.control.Settings("9600,E,7,1"); }).number, 0);
    CHECK_EQ(first.control.Settings(), "9600,E,7,1");
    first.control.PortOpen(false);
    // The second control opens without being set up again, so its earlier failure left it usable
    // and the close really released the device.
    CHECK_EQ(raised_by([&] { second.control.PortOpen(true); }).number, 0);
    CHECK(second.control.PortOpen());
}

void bytes_arrive_on_the_owners_thread_and_stop_at_close() {
    RecordingControl port;
    // Bytes written before the open belong to no one.
    peer_write("stale bytes\r\n");
    // Gives the stale bytes time to reach the line before the open, otherwise they could arrive
    // after it and count as new input.
    pump_for(50ms);
    port.control.PortOpen(true);
    CHECK(port.control.reading());

    std::string every_byte;
    // Values 1 to 255 include the flow control characters XON (17) and XOFF (19) and the line
    // ends, which a port not in plain binary mode would swallow or change. The counter is an int
    // because a char could not reach 256.
    for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
    const std::string sent = FIX + "\r\n" + every_byte;
    peer_write(sent);
    // Waiting for the size and not for a notification count allows the bytes to arrive in any
    // number of pieces. The comparison that follows then finds changed, extra or stale bytes.
    CHECK(pump_until([&] { return port.received.size() >= sent.size(); }, 5s));
    CHECK_EQ(port.received, sent);
    CHECK(port.notifications >= 1);
    CHECK(!port.other_thread);
    // The handler has already taken everything, and Input hands out each byte once.
    CHECK_EQ(port.control.Input(), "");

    // Closed: no thread is left, and what comes later raises nothing.
    port.control.PortOpen(false);
    CHECK(!port.control.reading());
    // Counted after the close, so that the pumping below shows both a late notification from
    // before and a new one for the bytes just written.
    int notifications = port.notifications;
    peer_write(FIX + "\r\n");
    pump_for(200ms);
    CHECK_EQ(port.notifications, notifications);
    CHECK_EQ(port.control.Input(), "");

    // Reopened, the bytes sent while closed are gone; new ones come.
    port.received.clear();
    port.control.PortOpen(true);
    peer_write("after\r\n");
    CHECK(pump_until([&] { return contains(port.received, "after"); }, 5s));
    CHECK_EQ(port.received, "after\r\n");

    // A handler that does not read is told again at the next bytes, and
    // Input then returns all of them.
    RecordingControl lazy(false);
    // COM3 can be held by one control at a time, so the first must close before the lazy one
    // opens.
    port.control.PortOpen(false);
    lazy.control.PortOpen(true);
    peer_write("one\r\n");
    CHECK(pump_until([&] { return lazy.notifications == 1; }, 5s));
    // Time for a repeated notice about the same bytes. One would bring the count to 2 before the
    // second write, and Input below would then lack "two".
    pump_for(50ms);
    peer_write("two\r\n");
    CHECK(pump_until([&] { return lazy.notifications == 2; }, 5s));
    CHECK_EQ(lazy.control.Input(), "one\r\ntwo\r\n");

    // At most 64 KiB wait unread: the oldest go first.
    std::string flood;
    // The loop ends at 70005 bytes, so the first 4469 must be dropped to leave 65536. The numbered
    // lines make every stretch of the text different, so a wrong cut cannot compare equal.
    for (int i = 0; flood.size() < 70000; ++i) flood += "line " + std::to_string(i) + "\r\n";
    peer_write(flood);
    // The handler here only counts and the expected result is a full buffer, so a fixed time is
    // pumped instead of waiting for a size.
    pump_for(500ms);
    CHECK_EQ(lazy.control.Input(), flood.substr(flood.size() - 65536));

    // Destroyed with a notification on its way: nothing is left behind
    // to call its handlers.
    lazy.control.PortOpen(false);
    int calls = 0;
    // Held by pointer so that it can be destroyed in the middle of the test, while calls, which
    // its handlers refer to, lives on.
    auto doomed = std::make_unique<CommSerialControl>();
    doomed->set_handlers({[&] { ++calls; }, [&] { ++calls; }});
    doomed->CommPort(3);
    doomed->PortOpen(true);
    peer_write("into a control about to go\r\n");
    // Sleep, unlike pump_for, handles no messages, so the notification stays in this thread's
    // queue until the control is gone. The pumping after the reset is what would deliver it.
    Sleep(100);  // the reader has read and posted by now
    doomed.reset();
    pump_for(100ms);
    CHECK_EQ(calls, 0);
}

void a_nested_message_loop_in_the_handler_gets_no_second_notification() {
    CommSerialControl control;
    std::string received;
    // depth counts the handler calls now running and deepest keeps the highest value seen. A
    // notification delivered inside the nested loop would raise it to 2.
    int calls = 0, depth = 0, deepest = 0;
    control.set_handlers({[&] {
                              ++calls;
                              deepest = std::max(deepest, ++depth);
                              // Input is emptied before the nested loop starts, so the bytes
                              // written during it are new and need a notification of their own.
                              received += control.Input();
                              // Only the first call writes and pumps; otherwise each notification
                              // would cause the next one.
                              if (calls == 1) {
                                  // A handler that shows a message box runs a loop of its
                                  // own, while more bytes come.
                                  peer_write("during\r\n");
                                  pump_for(200ms);
                              }
                              --depth;
                          },
                          {}});
    control.CommPort(3);
    control.PortOpen(true);
    peer_write("before\r\n");
    CHECK(pump_until([&] { return calls >= 2; }, 5s));
    // The wait above ends at the second call, so more pumping is needed to show that no third one
    // follows.
    pump_for(100ms);
    CHECK_EQ(deepest, 1);
    CHECK_EQ(calls, 2);
    // The bytes that came while the handler ran were held back, not lost: the second call, made
    // after the first returned, delivers them in order.
    CHECK_EQ(received, "before\r\nduring\r\n");
}

void a_lost_device_closes_the_port_and_raises_on_hangup() {
    RecordingControl port;
    port.control.PortOpen(true);
    peer_write("last words\r\n");
    // The data is taken before the line is cut, so the later check of received shows that the
    // hang-up neither adds nor repeats bytes.
    CHECK(pump_until([&] { return !port.received.empty(); }, 5s));
    peer_hang_up();
    CHECK(pump_until([&] { return port.hangups > 0; }, 5s));
    CHECK_EQ(port.hangups, 1);
    CHECK(!port.control.PortOpen());
    CHECK(!port.control.reading());
    CHECK(!port.other_thread);
    CHECK_EQ(port.received, "last words\r\n");
    // The event carries no text, so the reason is read from the control, which keeps it until the
    // port is opened again.
    CHECK(contains(port.control.closed_reason(), "cannot read \\\\.\\COM3: "));
    pump_for(100ms);
    // The loss is reported once, however long the queue is pumped afterwards.
    CHECK_EQ(port.hangups, 1);

    // The old line is dead after the hang-up, so the peer must supply a new one before COM3 can
    // open again.
    peer_fresh_line();
    port.control.PortOpen(true);
    CHECK(port.control.closed_reason().empty());
    peer_write("again\r\n");
    CHECK(pump_until([&] { return contains(port.received, "again"); }, 5s));
}

// ---------------------------------------------------------------- receiver

struct EventLog : receiver::ReceiverEvents {
    // Events are kept by name in order of arrival, and of a reading only its latitude, so the log
    // holds no reference to the reading.
    std::vector<std::string> events;
    float latitude = 0;
    void NewReading(Ref<GPS_Reading>& Position) override {
        events.push_back("NewReading");
        latitude = Position->Latitude();
    }
    void Unlocked() override { events.push_back("Unlocked"); }
    void NoData() override { events.push_back("NoData"); }
    int count(const std::string& name) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const std::string& e : events) n += e == name;
        return n;
    }
};

bool port_shown_open(const frmGPS& receiver) {
    // Both buttons are asked, so a half-switched pair does not count as open. Its negation is
    // therefore weaker: it also holds when both are shown or both hidden.
    return receiver.window().visible(Control::Button_Disable) && !receiver.window().visible(Control::Button_Enable);
}

void the_receiver_runs_on_the_win32_platform() {
    // 200 times real time: the heartbeat ticks every 75 ms and the
    // watchdog's minute passes in 0.3 s.
    auto platform = platform::win32::make_win32_platform({.time_speedup = 200, .headless = true});
    Ref<frmGPS> receiver = frmGPS::create(platform);
    EventLog log;
    // The receiver gets a plain pointer. The log is declared later and so destroyed first, which
    // is why the test takes the pointer back at its end.
    receiver->set_events(&log);
    receiver->CommPort(3);
    receiver->Enable();
    CHECK(port_shown_open(*receiver));
    CHECK_EQ(receiver->Last_Port_Error(), "");
    CHECK_EQ(receiver->window().text(Control::label_COM_ID), "COM3:");

    peer_write(FIX + "\r\n");
    CHECK(pump_until([&] { return log.count("NewReading") == 1; }, 5s));
    // 4916.45 is 49 degrees and 16.45 minutes: 49 + 16.45 / 60 = 49.27417. The tolerance covers
    // the rounding of a float.
    CHECK(std::fabs(log.latitude - 49.274166f) < 1e-4f);
    // The stored sentence comes without the line end that was sent with it.
    CHECK_EQ(receiver->Last_NMEA_Sentence(), FIX);
    CHECK(receiver->Locked());
    peer_write(NO_FIX + "\r\n");
    CHECK(pump_until([&] { return log.count("Unlocked") == 1; }, 5s));
    CHECK(!receiver->Locked());
    // Nothing more comes: the watchdog speaks.
    CHECK(pump_until([&] { return log.count("NoData") >= 1; }, 5s));
    CHECK_EQ(receiver->window().text(Control::text_Locked), "--");

    // A second receiver finds the port busy; one on an unmapped port
    // finds none. Neither raises; both keep the reason.
    Ref<frmGPS> second = frmGPS::create(platform);
    second->CommPort(3);
    second->Enable();
    // Enable returns normally when the open fails, so failure shows only in the buttons and in
    // Last_Port_Error.
    CHECK(!port_shown_open(*second));
    CHECK(contains(second->Last_Port_Error(), "cannot open \\\\.\\COM3: "));
    Ref<frmGPS> third = frmGPS::create(platform);
    third->CommPort(7);
    third->Enable();
    CHECK(!port_shown_open(*third));
    CHECK(contains(third->Last_Port_Error(), "cannot open \\\\.\\COM7: "));

    // The device goes away: the port closes by itself and says why.
    peer_hang_up();
    // Nobody calls the receiver here; pumping messages alone must bring the hang-up to its
    // buttons.
    CHECK(pump_until([&] { return !port_shown_open(*receiver); }, 5s));
    CHECK(contains(receiver->Last_Port_Error(), "cannot read \\\\.\\COM3: "));
    peer_fresh_line();
    // The receiver keeps its port number across the loss, so Enable is enough to open it again.
    receiver->Enable();
    CHECK(port_shown_open(*receiver));
    // Must come before the log goes out of scope, or the receiver would be left with a pointer to
    // a dead object.
    receiver->set_events(nullptr);
}

// -------------------------------------------------------------------- icon

// The icon's pixels as 0xAARRGGBB, top row first.
std::vector<std::uint32_t> pixels_of(HICON icon, int& width, int& height) {
    ICONINFO info{};
    std::vector<std::uint32_t> pixels;
    // On failure the result is empty and width and height keep their old values, so callers should
    // compare the size with one not already in the variables.
    if (!GetIconInfo(icon, &info)) return pixels;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO format{};
    // The negative height asks for rows from the top down; a positive one would give the bottom
    // row first. With 32 bits a pixel, the bytes blue, green, red and alpha read as 0xAARRGGBB on
    // a little-endian machine.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels.resize(static_cast<std::size_t>(width * height));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // GetIconInfo hands out copies of both bitmaps, which belong to the caller. The icon itself is
    // left to whoever made it.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

void the_icon_is_drawn_from_its_picture() {
    using platform::win32::icon_from_xpm;
    // The header reads width 3, height 2, 3 colours, 1 character a pixel; then come the colours
    // and the rows. In "r.b" the middle pixel is None and must come out as 0x00000000, while named
    // colours get full alpha 0xFF.
    const char* const picture[] = {"3 2 3 1", ". c None", "r c #FF0000", "b c #0000FF", "r.b", "bbr"};
    HICON icon = icon_from_xpm(picture);
    CHECK(icon != nullptr);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = pixels_of(icon, width, height);
    CHECK_EQ(width, 3);
    CHECK_EQ(height, 2);
    const std::vector<std::uint32_t> expected = {0xFFFF0000, 0x00000000, 0xFF0000FF,
                                                 0xFF0000FF, 0xFF0000FF, 0xFFFF0000};
    CHECK(pixels == expected);
    DestroyIcon(icon);

    const std::vector<std::vector<const char*>> unreadable = {
        {},
        {"3 2 3 2", ". c None", "r c #FF0000", "b c #0000FF", "r.b", "bbr"},  // two characters a pixel
        {"3 2 3 1", ". c None", "r c #FF0000", "b c #0000FF", "r.b"},         // a row short
        {"3 2 3 1", ". c None", "r c red", "b c #0000FF", "r.b", "bbr"},      // a colour by name
    };
    // An unreadable picture gives a null icon, not an exception, and the empty list must be
    // refused before its header is looked at.
    for (const auto& xpm : unreadable) CHECK(icon_from_xpm(xpm) == nullptr);

    HICON monitor = platform::win32::create_monitor_icon();
    CHECK(monitor != nullptr);
    // Only the size is wanted. The variables still hold 3 and 2 from the first icon, so a failed
    // call cannot pass for 32 by 32.
    pixels_of(monitor, width, height);
    CHECK_EQ(width, 32);
    CHECK_EQ(height, 32);
    DestroyIcon(monitor);
}

// ------------------------------------------------------------------ window

std::string text_of(HWND window) {
    wchar_t text[512];
    int length = GetWindowTextW(window, text, 512);
    // One UTF-16 unit becomes at most 3 bytes of UTF-8, and a surrogate pair takes 4 for its two
    // units, so this room is enough. The string is then cut to the bytes written. Text beyond 511
    // units is truncated.
    std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

// Where a control sits in the window's client area, in pixels.
RECT place_of(HWND window, HWND child) {
    RECT place{};
    GetWindowRect(child, &place);
    // A RECT is laid out as two points, so mapping 2 points from the screen (null) converts both
    // corners at once.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void the_monitor_window_shows_the_state_in_win32_controls() {
    auto platform = platform::win32::make_win32_platform({.time_speedup = 1, .headless = false});
    Ref<frmGPS> receiver = frmGPS::create(platform);
    receiver->CommPort(3);
    receiver->Show_GUI();
    // The window is looked up by class and title as another program would do it, because the
    // receiver's interface gives no handle.
    HWND window = FindWindowW(platform::win32::MONITOR_WINDOW_CLASS, L"GPS Monitor");
    CHECK(window != nullptr);
    if (window == nullptr) return;
    // Finds a control's real window by its dialog id. It looks the handle up at each call, so
    // nothing is cached between the steps.
    auto child = [&](Control c) { return GetDlgItem(window, platform::win32::control_id(c)); };
    CHECK(IsWindowVisible(window));
    CHECK(SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0);

    // The controls, their kinds, captions and places, as loaded.
    struct Shown {
        Control control;
        const wchar_t* kind;
        const char* text;
        bool visible;
        int left, top;  // pixels in the client area: (container + own) twips / 15
    };
    // Enable and Disable share the place 664,32 and exactly one is visible; the ampersands are
    // part of the captions and mark the access keys. The values are those before a sentence
    // arrives, hence "No Data".
    const Shown loaded[] = {
        {Control::Position, L"Button", "Current Reading", true, 8, 8},
        {Control::lblLat, L"Static", "Latitude:", true, 16, 32},
        {Control::txtLatitude, L"Static", " 0.0000", true, 88, 32},
        {Control::txtLongitude, L"Static", "0.0000", true, 88, 48},
        {Control::text_Locked, L"Static", "Yes", true, 384, 48},
        {Control::framePort, L"Button", "Serial Port", true, 584, 8},
        {Control::label_COM_ID, L"Static", "COM3:", true, 592, 32},
        {Control::Button_Enable, L"Button", "&Enable", true, 664, 32},
        {Control::Button_Disable, L"Button", "&Disable", false, 664, 32},
        {Control::LastSentence, L"Edit", "No Data", true, 8, 104},
        {Control::Button_HideGUI, L"Button", "&Hide This Window", true, 608, 104},
    };
    for (const Shown& s : loaded) {
        HWND control = child(s.control);
        wchar_t kind[32] = L"";
        GetClassNameW(control, kind, 32);
        const std::string name(receiver::layout_of(s.control).name);
        // Window class names ignore case, so the comparison does too. A missing control leaves
        // kind empty and fails here as well.
        if (lstrcmpiW(kind, s.kind) != 0) fail(__FILE__, __LINE__, name + " is not of its kind");
        if (text_of(control) != s.text) fail(__FILE__, __LINE__, name + " shows [" + text_of(control) + "]");
        if (bool(IsWindowVisible(control)) != s.visible) fail(__FILE__, __LINE__, name + " visibility");
        RECT place = place_of(window, control);
        if (place.left != s.left || place.top != s.top)
            fail(__FILE__, __LINE__, name + " at " + std::to_string(place.left) + "," + std::to_string(place.top));
    }
    RECT client{};
    GetClientRect(window, &client);
    // 11565 / 15 = 771 and 2115 / 15 = 141, with the same 15 twips to a pixel as the places above.
    CHECK_EQ(client.right, 771);   // 11565 twips
    CHECK_EQ(client.bottom, 141);  // 2115 twips
    CHECK((GetWindowLongW(child(Control::txtLatitude), GWL_STYLE) & SS_RIGHT) == 0);
    CHECK((GetWindowLongW(child(Control::lblLat), GWL_STYLE) & SS_RIGHT) != 0);

    // Tab order: the text box, the hide button, the port button.
    CHECK(GetNextDlgTabItem(window, child(Control::LastSentence), FALSE) == child(Control::Button_HideGUI));
    CHECK(GetNextDlgTabItem(window, child(Control::Button_HideGUI), FALSE) == child(Control::Button_Enable));

    // A click on Enable opens the port; a sentence fills the display.
    SendMessageW(child(Control::Button_Enable), BM_CLICK, 0, 0);
    CHECK(port_shown_open(*receiver));
    CHECK(IsWindowVisible(child(Control::Button_Disable)) && !IsWindowVisible(child(Control::Button_Enable)));
    peer_write(SIMULATED + "\r\n");
    CHECK(pump_until([&] { return text_of(child(Control::LastSentence)) == SIMULATED; }, 5s));
    // 3544.032 N is 35 + 44.032 / 60 = 35.7339, shown with a blank where a minus would stand;
    // 07844.867 W is -(78 + 44.867 / 60) = -78.7478. The values are read without more pumping, so
    // they must be in place once the sentence is shown.
    const std::pair<Control, const char*> values[] = {
        {Control::txtLatitude, " 35.7339"}, {Control::txtLongitude, "-78.7478"},
        {Control::txtGMT, "1/1/2001 12:34:56 PM"}, {Control::txtHeading, "180"},
        {Control::text_Locked, "Yes"}, {Control::text_speed, "12.3"},
    };
    for (const auto& [control, text] : values) CHECK_EQ(text_of(child(control)), std::string(text));

    // The user's edit of the text box reaches the state.
    SetWindowTextW(child(Control::LastSentence), L"typed \u00e9");
    // The state keeps its texts in UTF-8, where U+00E9 is the two bytes C3 A9.
    CHECK_EQ(receiver->window().text(Control::LastSentence), "typed \xc3\xa9");

    // A close request is refused: the window hides and lives on, the port stays open.
    SendMessageW(window, WM_CLOSE, 0, 0);
    CHECK(IsWindow(window));
    CHECK(!IsWindowVisible(window));
    // The receiver's own record of visibility must follow the real window, or a later Show_GUI
    // could start from a wrong state.
    CHECK(!receiver->window().window_visible());
    CHECK(port_shown_open(*receiver));

    // Alt+H, the hide button's access key, reaches it through the host's
    // own message loop.
    receiver->Show_GUI();
    CHECK(IsWindowVisible(window));
    // Bit 29 says that Alt is down. The key is posted, not sent, because a sent message goes
    // straight to the text box and bypasses the message loop, where access keys are matched to
    // buttons.
    PostMessageW(child(Control::LastSentence), WM_SYSCHAR, 'h', 1 << 29);
    CHECK(pump_until([&] { return !IsWindowVisible(window); }, 2s));
    CHECK(!receiver->window().window_visible());

    receiver = nullptr;
    // Dropping the reference must destroy the window at once; nothing is pumped in between.
    CHECK(!IsWindow(window));
}

}  // namespace
}  // namespace trevanqo::win32_test

int main(int argc, char** argv) {
    using namespace trevanqo::win32_test;
    // Each entry pairs a case name with its function, and the command line is passed on for the
    // choice. Several cases use the same COM3 line, so a new case must not leave the port open or
    // the peer hung up for the next one.
    return run_cases(
        {
            {"settings", settings_texts_and_the_device_control_block},
            {"clock", the_clock_gives_local_time_in_whole_seconds},
            {"timer", the_timer_ticks_on_its_thread_until_destroyed},
            {"refused", refused_writes_keep_the_old_value},
            {"open", open_failures_are_numbered_by_kind},
            {"data", bytes_arrive_on_the_owners_thread_and_stop_at_close},
            {"nested", a_nested_message_loop_in_the_handler_gets_no_second_notification},
            {"hangup", a_lost_device_closes_the_port_and_raises_on_hangup},
            {"receiver", the_receiver_runs_on_the_win32_platform},
            {"icon", the_icon_is_drawn_from_its_picture},
            {"window", the_monitor_window_shows_the_state_in_win32_controls},
        },
        argc, argv);
}
