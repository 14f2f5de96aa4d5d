// frmGPS: the receiver. It owns the serial control, the heartbeat timer,
// the live reading and the monitor window's state; it frames and decodes
// the serial text, watches for missing data, runs the simulator and
// controls the port.
//
// The receiver is created unloaded: no serial control, timer or window
// exists until the first port or window operation runs the load sequence.
// Everything runs on the thread that owns the receiver, inside host calls
// and platform notifications (serial data, hang-up, timer tick, window
// commands); its events are raised synchronously inside them.
//
// Release: when the last reference goes, the receiver ends: it closes its
// port if open, destroys its window view and stops its timer. Each
// notification holds a reference for its own duration, so a receiver
// released inside one of its events ends only after that notification
// has returned. No error escapes a notification.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/ref.h"
#include "reading/gps_reading.h"
#include "receiver/nmea_checksum.h"
#include "receiver/platform_services.h"
#include "receiver/rmc_decoder.h"
#include "receiver/sentence_framer.h"
#include "receiver/sentence_outcome.h"
#include "receiver/display_texts.h"
#include "receiver/window_state.h"

namespace trevanqo::receiver {

class ReceiverEvents {
public:
    // The live reading itself, by reference: a handler that stores another
    // reading (or none) into it replaces the live reading.
    virtual void NewReading(automation::Ref<GPS_Reading>& Position) = 0;
    virtual void Unlocked() = 0;
    virtual void NoData() = 0;

protected:
    ~ReceiverEvents() = default;
};

// Counts of what the framing handed on and what the decoder made of it
// (the simulator's sentences included).
struct DecodeStatistics {
    std::uint64_t framed = 0;             // sentences handed on, checksum-rejected ones included
    std::uint64_t decoded = 0;            // RMC sentences decoded to the end
    std::uint64_t checksum_rejected = 0;  // sentences whose checksum did not match
    std::uint64_t failed = 0;             // RMC sentences whose decode stopped part-way
    std::uint64_t other_talker = 0;       // RMC sentences from talkers other than GP
    // RMC sentences whose decode failed only for null fields that
    // Accept_Null_Fields takes (counted among failed).
    std::uint64_t null_field_failed = 0;
};

// Called once for every sentence handed on, after its decode and events.
using SentenceObserver = std::function<void(const SentenceOutcome&)>;

class frmGPS final : public automation::RefCounted<automation::Unknown> {
public:
    static constexpr int HEARTBEAT_INTERVAL_MS = 15000;
    static constexpr std::string_view SIMULATOR_SENTENCE =
        "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*7B";

    static automation::Ref<frmGPS> create(std::shared_ptr<PlatformServices> platform);

    void set_events(ReceiverEvents* sink);  // the component's relay; null = none
    // The component lets go: no event is raised any more, and a framing
    // notification in progress stops after its current line.
    void detach();

    // These do not load the receiver.
    automation::Ref<GPS_Reading>& live_reading();  // created with defaults at first use
    std::int16_t Mode() const { return mode_; }
    void Mode(std::int16_t newMode) { mode_ = newMode; }
    std::string Last_NMEA_Sentence() const { return mLast_NMEA_Sentence; }
    bool Locked() const { return mLocked; }
    bool Accept_Any_Talker() const { return accept_any_talker_; }
    void Accept_Any_Talker(bool accept) { accept_any_talker_ = accept; }
    // Take NMEA's null fields where they mean "not available": a locked
    // RMC with an empty speed or course, an unlocked one with empty time
    // and date (rmc_decoder.h). The property is left as it was.
    bool Accept_Null_Fields() const { return accept_null_fields_; }
    void Accept_Null_Fields(bool accept) { accept_null_fields_ = accept; }
    // The system's reason for the last failed open or reopen, or for the
    // port's closing by itself when the control gives one; "" after a good open.
    std::string Last_Port_Error() const { return last_port_error_; }

    // These load the receiver first, then act. A failing step of the load
    // sequence reaches the caller, and the operation does not run.
    std::int16_t CommPort();               // errors of the control reach the caller
    void CommPort(std::int16_t newPort);   // every error ignored
    std::string Settings();                // errors of the control reach the caller
    void Settings(const std::string& newSettings);  // every error ignored
    void Enable();                         // every error ignored
    void Disable();                        // every error ignored
    void Show_GUI();
    void Hide_GUI();

    bool loaded() const { return loaded_; }
    const WindowState& window() const { return window_; }
    const DecodeStatistics& statistics() const { return statistics_; }
    // For tools that explain what they feed; empty = none. Not to be
    // replaced from inside the observer itself. Not called once detached.
    void set_sentence_observer(SentenceObserver observer);

private:
    class Commands final : public WindowCommands {
    public:
        explicit Commands(frmGPS& owner) : owner_(owner) {}
        void click(Control button) override;
        void close_request() override;
        void text_edited(Control control, std::string text) override;

    private:
        frmGPS& owner_;
    };

    explicit frmGPS(std::shared_ptr<PlatformServices> platform);
    ~frmGPS() override;
    friend class automation::RefCounted<automation::Unknown>;

    // Load and notifications (frm_gps.cpp)
    void load();
    void run_load_sequence();

    // Notifications: each holds a reference and catches every error.
    void on_comm();
    void on_hangup();
    void on_tick();

    // Framing and decoding (frm_gps_framing.cpp, frm_gps_decoder.cpp)
    void frame_buffered_lines();
    void hand_on(const Latin1Text& sentence, const ChecksumCheck& checksum, std::uint64_t line);
    // `line` is the framer's line number; 0 for the simulator's sentence.
    void Parse_Sentence(std::string_view sentence, std::uint64_t line = 0);
    void report_outcome(SentenceOutcome outcome);
    void publish_rmc(std::string_view sentence, const RmcDecode& fix);
    void another_sentence();

    // Heartbeat (frm_gps_heartbeat.cpp)
    void heartbeat();

    // Port (frm_gps_port.cpp)
    void change_line(const std::function<void()>& write);
    void open_port_recording_error();
    void close_port();
    void Show_Port_Status();

    // Display (frm_gps_display.cpp)
    void Show_Reading();
    void Show_Poor_Signal();
    void Show_No_Data();
    void set_window_visible(bool visible);

    void raise_new_reading();
    void raise_unlocked();
    void raise_no_data();

    std::shared_ptr<PlatformServices> platform_;
    ReceiverEvents* events_ = nullptr;
    bool detached_ = false;
    bool loaded_ = false;

    std::unique_ptr<SerialControl> COM_Port;
    std::unique_ptr<Timer> Heartbeat;
    // What the display shows, formatted when the window state is read;
    // declared before the state, which points at them.
    struct ShownTexts {
        FourDecimalText latitude, longitude;
        DateText gmt;
        SingleText heading, speed;
        // The sentence each depth of framing hands on, which LastSentence
        // shows: a step nested in an event handler writes its own, so the
        // outer step's sentence stays whole while it is decoded. A deque,
        // so that a deeper one never moves the others.
        std::deque<Latin1Text> sentences;
    } shown_;
    WindowState window_;
    Commands commands_{*this};
    std::unique_ptr<WindowView> view_;

    // Receiver state
    automation::Ref<GPS_Reading> reading_;
    std::int16_t mode_ = 0;
    std::int16_t mNoData_Seconds = 0;
    automation::Date mLast_Data_Time = 0;
    std::string mLast_NMEA_Sentence;
    bool mLocked = false;
    bool accept_any_talker_ = false;
    bool accept_null_fields_ = false;
    std::string last_port_error_;

    // Framing
    SentenceFramer mInput_Buffer;
    int framing_depth_ = 0;
    std::uint64_t port_closures_ = 0;  // counts every close, ours or the device's
    DecodeStatistics statistics_;
    SentenceObserver sentence_observer_;
    std::string reason_, reason_group_;  // kept for their capacity
};

}  // namespace trevanqo::receiver
