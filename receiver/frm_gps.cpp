// The receiver's life: creation, load, release, and the entry points of
// the platform's notifications.
#include "receiver/frm_gps.h"

#include "automation/error.h"

namespace trevanqo::receiver {

using automation::Ref;

Ref<frmGPS> frmGPS::create(std::shared_ptr<PlatformServices> platform) {
    return Ref<frmGPS>(new frmGPS(std::move(platform)));
}

frmGPS::frmGPS(std::shared_ptr<PlatformServices> platform) : platform_(std::move(platform)) {}

// The receiver ends with its last reference: the port is closed, so that
// no other program finds it locked, then the window and the timer go.
frmGPS::~frmGPS() {
    if (COM_Port) {
        COM_Port->set_handlers({});
        try {
            if (COM_Port->PortOpen()) COM_Port->PortOpen(false);
        } catch (...) {
        }
    }
    window_.set_observer(nullptr);
    view_.reset();
    Heartbeat.reset();
    COM_Port.reset();
}

void frmGPS::set_events(ReceiverEvents* sink) { events_ = sink; }

void frmGPS::detach() {
    events_ = nullptr;
    detached_ = true;
}

Ref<GPS_Reading>& frmGPS::live_reading() {
    if (!reading_) reading_ = GPS_Reading::create();
    return reading_;
}

// The controls come into being first, as a window's do before its load
// notification; then the load sequence gives the state its working values.
// A failing step of the sequence leaves the receiver loaded: the sequence
// runs once.
void frmGPS::load() {
    if (loaded_) return;
    std::unique_ptr<SerialControl> control = platform_->create_serial_control();
    if (!control)
        throw automation::Error(automation::E_FAIL, std::string(automation::LIBRARY_SOURCE),
                                "The platform has no serial control");
    control->set_handlers({[this] { on_comm(); }, [this] { on_hangup(); }});
    std::unique_ptr<WindowView> view = platform_->create_window_view(window_, commands_);
    std::unique_ptr<Timer> timer = platform_->start_timer(HEARTBEAT_INTERVAL_MS, [this] { on_tick(); });

    COM_Port = std::move(control);
    view_ = std::move(view);
    if (view_) window_.set_observer(view_.get());
    Heartbeat = std::move(timer);
    loaded_ = true;
    run_load_sequence();
}

void frmGPS::run_load_sequence() {
    mode_ = 0;  // GPS_MODE_NORMAL
    COM_Port->Settings("4800,N,8,1");
    COM_Port->CommPort(1);
    mLast_Data_Time = platform_->clock().now_local();
    mLast_NMEA_Sentence.clear();
    mLocked = false;
    mNoData_Seconds = 60;
    Show_Reading();
    Show_Port_Status();
}

// Each entry point keeps the receiver alive until it returns, and ends
// the notification at the first error: nothing unwinds into the loop.

void frmGPS::on_comm() {
    const Ref<frmGPS> keep(this);
    try {
        frame_buffered_lines();
    } catch (...) {
    }
}

// The control has closed the port by itself (the device went away, a
// network connection was refused or lost). A reason it gives is kept as
// the port's last error: for a network port the open itself only starts
// the connect, so this is where its failure shows.
void frmGPS::on_hangup() {
    const Ref<frmGPS> keep(this);
    ++port_closures_;
    try {
        std::string reason = COM_Port->closed_reason();
        if (!reason.empty()) last_port_error_ = std::move(reason);
        Show_Port_Status();
    } catch (...) {
    }
}

void frmGPS::on_tick() {
    const Ref<frmGPS> keep(this);
    try {
        heartbeat();
    } catch (...) {
    }
}

void frmGPS::Commands::click(Control button) {
    const Ref<frmGPS> keep(&owner_);
    try {
        switch (button) {
            case Control::Button_Enable: owner_.Enable(); break;
            case Control::Button_Disable: owner_.Disable(); break;
            case Control::Button_HideGUI: owner_.Hide_GUI(); break;
            default: break;
        }
    } catch (...) {
    }
}

// The close request is refused: the window only hides.
void frmGPS::Commands::close_request() {
    const Ref<frmGPS> keep(&owner_);
    try {
        owner_.Hide_GUI();
    } catch (...) {
    }
}

void frmGPS::Commands::text_edited(Control control, std::string text) {
    const Ref<frmGPS> keep(&owner_);
    try {
        if (control == Control::LastSentence) owner_.window_.set_text(control, text);
    } catch (...) {
    }
}

void frmGPS::raise_new_reading() {
    if (events_ && !detached_) events_->NewReading(reading_);
}
void frmGPS::raise_unlocked() {
    if (events_ && !detached_) events_->Unlocked();
}
void frmGPS::raise_no_data() {
    if (events_ && !detached_) events_->NoData();
}

}  // namespace trevanqo::receiver
