// Fakes for the receiver's platform: a scripted serial line, a manual
// clock, a manual timer and a recording window view, plus an event
// recorder. Serial writes, window changes and events all go to one
// journal, so a test asserts a whole sequence in its order.
//
// The line's state lives outside the control the receiver owns, so a test
// can still drive and inspect it after the receiver (and its control) has
// gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "receiver/frm_gps.h"

namespace trevanqo::receiver::testing {

using Journal = std::vector<std::string>;

struct ScriptedLine {
    explicit ScriptedLine(Journal& j) : journal(j) {}

    // What the control holds; a fresh control starts at port 1, 9600 baud.
    std::int16_t port = 1;
    std::string settings = "9600,N,8,1";
    bool open = false;

    // What it rejects, and how.
    std::set<std::int16_t> rejected_ports;
    std::set<std::string> rejected_settings;
    std::string open_failure;      // non-empty: opening fails with this description
    bool fail_open_reads = false;  // reading PortOpen throws
    bool fail_input = false;       // reading Input throws

    std::string waiting;
    SerialControl::Handlers handlers;
    int controls_alive = 0;
    int controls_created = 0;
    Journal& journal;

    // Appends to what is waiting and raises OnComm, as an open port does.
    void deliver(std::string_view chunk);
    // Raises OnComm with nothing new (the control's other events).
    void notify();
    // The device went away: the control closes itself and says so.
    void hang_up();
};

struct ManualClock final : Clock {
    automation::Date now = 40000.5;  // 2009-07-06 12:00:00, local
    automation::Date now_local() const override { return now; }
    void advance(int seconds) { now += seconds / 86400.0; }
};

struct ManualTimer {
    std::function<void()> tick_handler;
    int interval_ms = 0;
    bool running = false;
    int started = 0;
    // One tick, if the timer runs.
    void tick() {
        if (!running) return;
        const std::function<void()> handler = tick_handler;
        handler();
    }
};

class FakePlatform final : public PlatformServices {
public:
    explicit FakePlatform(Journal& journal, bool with_view = true)
        : line(journal), journal_(journal), with_view_(with_view) {}

    ScriptedLine line;
    ManualClock clock_;
    ManualTimer timer;
    int views_alive = 0;
    bool journal_window = true;  // record the view's notifications

    // Ticks the timer `n` times, advancing the clock by 15 s before each.
    void run_heartbeat(int n = 1, int seconds_per_tick = 15);

    std::unique_ptr<SerialControl> create_serial_control() override;
    std::unique_ptr<Timer> start_timer(int interval_ms, std::function<void()> tick) override;
    const Clock& clock() const override { return clock_; }
    std::unique_ptr<WindowView> create_window_view(const WindowState& state, WindowCommands& commands) override;

    WindowCommands* commands = nullptr;  // what the view was handed

private:
    Journal& journal_;
    bool with_view_;
};

// The receiver's events as they come, with the reading's values then.
struct RecordedEvent {
    std::string name;
    const GPS_Reading* position = nullptr;
    float latitude = 0, longitude = 0, speed = 0, direction = 0;
    automation::Date gmt = 0;
    bool locked = false;
};

class EventRecorder final : public ReceiverEvents {
public:
    explicit EventRecorder(Journal& journal) : journal_(journal) {}

    std::vector<RecordedEvent> events;
    std::function<void(automation::Ref<GPS_Reading>&)> on_new_reading;
    std::function<void()> on_unlocked;
    std::function<void()> on_no_data;

    std::vector<std::string> names() const;

    void NewReading(automation::Ref<GPS_Reading>& Position) override;
    void Unlocked() override;
    void NoData() override;

private:
    Journal& journal_;
};

// Journal entries that begin with `prefix`, in order.
std::vector<std::string> entries_starting(const Journal& journal, std::string_view prefix);

}  // namespace trevanqo::receiver::testing
