// A host's session with Trevanqo.GPS, as any automation host has one: the
// class registered for the user when it is not (or its library is gone),
// the object created by ProgID, its events connected, the receiver set
// from the source options (tools/source_options.h) and its source opened:
//
//   --replay FILE|-, or none of the sources: a pseudo-terminal stands in
//     for the receiver (tools/replay.h), fed with the file, standard
//     input, or the sample drive compiled into the program;
//   --device PATH / --port N: the real port, followed while its device is
//     missing or busy (tools/port_follower.h);
//   --simulate alone: the component's simulator, no port.
//
// The session also gives the hints of tools/receiver_hints.h on stderr,
// from what the receiver made of each sentence (the tool-only
// ReceiverDiagnostics interface). Notices go to the `notice` callback, one
// line each, for the host to print.
//
// Everything runs on the thread-default GLib main context: create the
// session, start it, run the loop until `ended` says to stop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/dispatch.h"
#include "automation/ref.h"
#include "automation/variant.h"
#include "tools/event_lines.h"
#include "tools/source_options.h"

namespace trevanqo::tools {

// What the component raises, handed on to the host.
class SessionEvents {
public:
    virtual void NewReading(const automation::Variant& position) = 0;
    virtual void Unlocked() = 0;
    virtual void NoData() = 0;
    // Each sentence the receiver framed, after its decode and its events
    // (through the diagnostics interface); a host that shows the stream
    // itself overrides it.
    virtual void Sentence(std::string_view sentence) {}

protected:
    ~SessionEvents() = default;
};

// The values of a GPS_Reading, read through its properties.
ReadingValues reading_values(const automation::Variant& position);

class GpsSession {
public:
    using Notice = std::function<void(const std::string&)>;
    // The session has nothing more to do: a replay ended (0, or 1 when its
    // input failed), or the port cannot mend (1).
    using Ended = std::function<void(int status)>;

    // Registers when needed, creates Trevanqo.GPS and connects `events`.
    // Throws automation::Error (its description says what failed).
    GpsSession(const SourceOptions& source, SessionEvents& events, Notice notice);
    ~GpsSession();  // disconnects the events and disables the receiver
    GpsSession(const GpsSession&) = delete;
    GpsSession& operator=(const GpsSession&) = delete;

    // Sets the receiver's settings from the options and opens the source.
    // Throws automation::Error when the replay's input cannot be read.
    void start(Ended ended);

    // The object, for the host's own calls (Show_GUI, properties).
    automation::Dispatch& gps() { return *gps_; }
    // Whether SessionEvents::Sentence is called (the object has the
    // receiver's diagnostics); it comes after the events of its sentence.
    bool hands_on_sentences() const;

private:
    class Sink;
    struct Source;

    void apply_settings();
    void end(int status);

    SourceOptions options_;
    Notice notice_;
    automation::Ref<automation::Dispatch> gps_;
    automation::Ref<Sink> sink_;
    std::unique_ptr<Source> source_;
    std::uint32_t cookie_ = 0;
    Ended ended_;
};

}  // namespace trevanqo::tools
