/*
 * Stands in for the serial port, the timer and the window, so that a test drives the receiver by
 * hand and reads back what it did. The objects handed out are thin: they keep their state in the
 * ScriptedLine, ManualTimer and FakePlatform they refer to, which must outlive them. Bytes go from
 * deliver into a waiting buffer, OnComm is called, and the receiver fetches them through Input.
 * Controls, views and the event recorder append to journals, from which a test can check the order
 * of actions.
 */
#include "fake_platform.h"

#include "automation/error.h"

namespace trevanqo::receiver::testing {

using automation::Error;

namespace {

// The live and created counts let a test see whether a control was released or replaced.
class ScriptedControl final : public SerialControl {
public:
    explicit ScriptedControl(ScriptedLine& line) : line_(line) {
        ++line_.controls_alive;
        ++line_.controls_created;
    }
    ~ScriptedControl() override {
        --line_.controls_alive;
        // Dropping the handlers keeps a later deliver or hang_up from calling into the control's
        // former user.
        line_.handlers = {};
        if (line_.open) line_.journal.push_back("control destroyed while open");
        line_.open = false;
    }

    std::int16_t CommPort() const override { return line_.port; }
    void CommPort(std::int16_t newPort) override {
        // A rejected port is refused and journaled even while the line is open; the old port
        // number stays in place.
        if (line_.rejected_ports.count(newPort)) {
            line_.journal.push_back("CommPort=" + std::to_string(newPort) + " rejected");
            throw Error::runtime(automation::E_INVALID_PORT_NUMBER);
        }
        if (line_.open) throw Error::runtime(automation::E_PORT_ALREADY_OPEN);
        line_.port = newPort;
        line_.journal.push_back("CommPort=" + std::to_string(newPort));
    }
    std::string Settings() const override { return line_.settings; }
    void Settings(const std::string& newSettings) override {
        if (line_.rejected_settings.count(newSettings)) {
            line_.journal.push_back("Settings=" + newSettings + " rejected");
            throw Error::runtime(automation::E_INVALID_PROPERTY_VALUE);
        }
        line_.settings = newSettings;
        line_.journal.push_back("Settings=" + newSettings);
    }
    bool PortOpen() const override {
        // Affects only reads through the control; deliver looks at the line's own flag and still
        // notifies.
        if (line_.fail_open_reads) throw Error::runtime(automation::E_UNEXPECTED);
        return line_.open;
    }
    void PortOpen(bool open) override {
        if (open && line_.open) throw Error::runtime(automation::E_PORT_ALREADY_OPEN);
        // A scripted failure stops opening only. The line stays closed, and closing still works.
        if (open && !line_.open_failure.empty()) {
            line_.journal.push_back("PortOpen=True failed");
            throw Error(automation::runtime_error(8002), "Trevanqo", line_.open_failure);
        }
        line_.open = open;
        line_.journal.push_back(open ? "PortOpen=True" : "PortOpen=False");
    }
    std::string Input() override {
        if (line_.fail_input) throw Error::runtime(automation::E_UNEXPECTED);
        std::string out;
        // The swap hands over all waiting bytes and leaves the buffer empty. When fail_input
        // throws above, the bytes stay for a later read.
        out.swap(line_.waiting);
        return out;
    }
    void set_handlers(Handlers handlers) override { line_.handlers = std::move(handlers); }

private:
    ScriptedLine& line_;
};

class RecordingView final : public WindowView {
public:
    RecordingView(FakePlatform& platform, const WindowState& state, Journal& journal)
        : platform_(platform), state_(state), journal_(journal) {
        ++platform_.views_alive;
    }
    ~RecordingView() override { --platform_.views_alive; }

    void control_changed(Control c) override {
        // Silences control changes only; showing or hiding the window is journaled regardless.
        if (!platform_.journal_window) return;
        const ControlLayout& layout = layout_of(c);
        if (layout.kind == ControlKind::Button)
            journal_.push_back(std::string(layout.name) + (state_.visible(c) ? " shown" : " hidden"));
        else
            journal_.push_back(std::string(layout.name) + "=" + state_.text(c));
    }
    void window_visibility_changed(bool visible) override {
        journal_.push_back(visible ? "window shown" : "window hidden");
    }

private:
    FakePlatform& platform_;
    const WindowState& state_;
    Journal& journal_;
};

// The running flag follows this object's lifetime, so releasing the timer is how it is stopped.
class FakeTimer final : public Timer {
public:
    explicit FakeTimer(ManualTimer& t) : timer_(t) { timer_.running = true; }
    ~FakeTimer() override { timer_.running = false; }

private:
    ManualTimer& timer_;
};

}  // namespace

void ScriptedLine::deliver(std::string_view chunk) {
    // The bytes are stored before the notification, because the handler reads them through Input.
    // On a closed line they wait silently.
    waiting.append(chunk);
    if (open) notify();
}

void ScriptedLine::notify() {
    // Called through a copy, since the handler may destroy the control, whose destructor clears
    // the stored handlers while this one is still running.
    const std::function<void()> on_comm = handlers.OnComm;
    if (on_comm) on_comm();
}

void ScriptedLine::hang_up() {
    // Closed before the handler runs, so the handler sees PortOpen as False and a control
    // destroyed there is not journaled as open.
    open = false;
    journal.push_back("hang-up");
    const std::function<void()> on_hangup = handlers.OnHangup;
    if (on_hangup) on_hangup();
}

void FakePlatform::run_heartbeat(int n, int seconds_per_tick) {
    for (int i = 0; i < n; ++i) {
        // The clock moves before the tick, so the handler sees the new time: 3 ticks of 2 seconds
        // end 6 seconds later.
        clock_.advance(seconds_per_tick);
        timer.tick();
    }
}

std::unique_ptr<SerialControl> FakePlatform::create_serial_control() {
    return std::make_unique<ScriptedControl>(line);
}

std::unique_ptr<Timer> FakePlatform::start_timer(int interval_ms, std::function<void()> tick) {
    timer.interval_ms = interval_ms;
    timer.tick_handler = std::move(tick);
    ++timer.started;
    return std::make_unique<FakeTimer>(timer);
}

std::unique_ptr<WindowView> FakePlatform::create_window_view(const WindowState& state, WindowCommands& c) {
    // Kept even when no view is made, so a test can issue window commands without one.
    commands = &c;
    if (!with_view_) return nullptr;
    return std::make_unique<RecordingView>(*this, state, journal_);
}

std::vector<std::string> EventRecorder::names() const {
    std::vector<std::string> out;
    for (const RecordedEvent& e : events) out.push_back(e.name);
    return out;
}

void EventRecorder::NewReading(automation::Ref<GPS_Reading>& Position) {
    // The values are copied now, since the reading may change later. Recording comes before the
    // callback, so events raised inside it are listed after this one.
    RecordedEvent e{"NewReading", Position.get()};
    if (Position) {
        e.latitude = Position->Latitude();
        e.longitude = Position->Longitude();
        e.speed = Position->Speed();
        e.direction = Position->Direction();
        e.gmt = Position->GMT();
        e.locked = Position->Locked();
    }
    events.push_back(e);
    journal_.push_back("NewReading");
    if (on_new_reading) on_new_reading(Position);
}

void EventRecorder::Unlocked() {
    events.push_back({"Unlocked"});
    journal_.push_back("Unlocked");
    if (on_unlocked) on_unlocked();
}

void EventRecorder::NoData() {
    events.push_back({"NoData"});
    journal_.push_back("NoData");
    if (on_no_data) on_no_data();
}

std::vector<std::string> entries_starting(const Journal& journal, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& e : journal)
        if (std::string_view(e).substr(0, prefix.size()) == prefix) out.push_back(e);
    return out;
}

}  // namespace trevanqo::receiver::testing
