/*
 * Ties a host to a Trevanqo.GPS object from registration to shutdown. The constructor registers
 * the class if needed, creates the object and connects a Sink, which passes events to the host's
 * SessionEvents; start() then applies the options and opens a replay, a followed port or the
 * simulator. Sentences take a second path, through the diagnostics observer, to the hints and then
 * to the same Sink. A source that finishes calls end(), which reports to the host later from the
 * main loop. The destructor takes all this down in an order that matters.
 */
#include "tools/gps_session.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "automation/class_factory.h"
#include "automation/connection_point.h"
#include "automation/create_object.h"
#include "automation/error.h"
#include "automation/late_bound.h"
#include "automation/registry.h"
#include "automation/store_search.h"
#include "component/receiver_diagnostics.h"
#include "platform/port_map.h"
#include "tools/bundled_sample.h"
#include "tools/port_follower.h"
#include "tools/receiver_hints.h"
#include "tools/replay.h"
#include "tools/server_library.h"

namespace trevanqo::tools {

using namespace automation;
namespace fs = std::filesystem;

namespace {

// The component's event interface __GPS.
constexpr Guid EVENTS_IID{0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};
constexpr std::string_view DEFAULT_SETTINGS = "4800,N,8,1";

// Registers libtrevanqo.so for the user when Trevanqo.GPS has no usable
// registration (in the user's store or an installation's): none at all,
// or only stale ones, which the search has already warned of. Says what
// it wrote, so that a registration of a build tree or a moved prefix is
// never a surprise.
void ensure_registered(const GpsSession::Notice& notice) {
    // A lookup that finds nothing and one that throws E_MOD_NOT_FOUND both lead on to registering;
    // other errors go to the caller.
    try {
        if (find_registered_class("Trevanqo.GPS")) return;
    } catch (const Error& e) {
        if (e.number() != E_MOD_NOT_FOUND) throw;
    }
    std::string library = default_server_library();
    if (library.empty())
        throw Error(E_MOD_NOT_FOUND, std::string(LIBRARY_SOURCE),
                    "Trevanqo.GPS is not registered, and libtrevanqo.so was not found beside the program");
    // Returns the path as written to the store. When it differs from the library's own path it is
    // relative to the store's folder, and the notice says so.
    const std::string written = register_for_user(library);
    const std::string store = RegistrationStore::default_path().string();
    if (written != library)
        notice("registered " + library + " for this user in " + store + " as " + written +
               ", relative to the store's folder (`trevanqo unregister` removes it)");
    else
        notice("registered " + library + " for this user in " + store +
               " (`trevanqo unregister` removes it; after moving the library, run `trevanqo register` again)");
}

}  // namespace

ReadingValues reading_values(const Variant& position) {
    // Filled by position, so the order here must match the fields of ReadingValues.
    return {get_property(position, "Latitude").to_r4(), get_property(position, "Longitude").to_r4(),
            get_property(position, "Speed").to_r4(),    get_property(position, "Direction").to_r4(),
            get_property(position, "GMT").to_date(),    get_property(position, "Locked").to_bool()};
}

// The sink of __GPS: Invokes by dispatch identifier, handed on.
class GpsSession::Sink final : public RefCounted<Dispatch> {
public:
    explicit Sink(SessionEvents& events) : events_(&events) {}
    // The component or the observer may hold a reference to the sink after the session is gone.
    // Clearing the pointer turns later calls into no-ops instead of reaching a host that may no
    // longer exist.
    void detach() { events_ = nullptr; }
    void sentence(std::string_view text) {
        if (events_) events_->Sentence(text);
    }

    // Answers for the event interface with the plain Dispatch pointer, since events arrive through
    // Invoke. The AddRef is the caller's reference.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (iid != IID_IDispatch && iid != EVENTS_IID) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char*, std::size_t, DISPID* id) override {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    // Identifier 1 needs exactly one argument, the position; 2 and 3 take whatever comes. Unknown
    // identifiers, a wrong count for 1 and calls after detach() are ignored with S_OK.
    HRESULT Invoke(DISPID id, std::uint16_t, Variant* args, std::size_t count, Variant*) override {
        return catch_to_hresult([&] {
            if (!events_) return S_OK;
            if (id == 1 && count == 1) events_->NewReading(args[0]);
            else if (id == 2) events_->Unlocked();
            else if (id == 3) events_->NoData();
            return S_OK;
        });
    }

private:
    SessionEvents* events_;
};

// The observer set on diagnostics holds a bare pointer to hints, so it must be cleared before
// hints is destroyed. pending_end is the GLib source id of a scheduled end, zero when there is
// none.
struct GpsSession::Source {
    Ref<ReceiverDiagnostics> diagnostics;
    std::unique_ptr<ReceiverHints> hints;
    std::unique_ptr<Replay> replay;
    std::unique_ptr<PortFollower> follower;
    Ref<ConnectionPoint> point;
    guint pending_end = 0;
    int end_status = 0;
};

GpsSession::GpsSession(const SourceOptions& source, SessionEvents& events, Notice notice)
    : options_(source), notice_(std::move(notice)), source_(std::make_unique<Source>()) {
    // Must come before CreateObject, which finds the class by its registered name.
    ensure_registered(notice_);
    gps_ = CreateObject("Trevanqo.GPS");
    sink_ = make_ref<Sink>(events);
    void* raw = nullptr;
    // QueryInterface hands over a reference of its own; adopt() takes it without adding another.
    throw_if_failed(gps_->QueryInterface(ConnectionPointContainer::iid, &raw));
    Ref<ConnectionPointContainer> container =
        Ref<ConnectionPointContainer>::adopt(static_cast<ConnectionPointContainer*>(raw));
    ConnectionPoint* point = nullptr;
    throw_if_failed(container->FindConnectionPoint(EVENTS_IID, &point));
    source_->point = Ref<ConnectionPoint>::adopt(point);
    // The cookie identifies this connection and is what the destructor gives to Unadvise.
    throw_if_failed(source_->point->Advise(sink_.get(), &cookie_));

    // The hints need what the receiver made of each sentence: the
    // tool-only diagnostics interface, when the object has it.
    source_->hints = std::make_unique<ReceiverHints>(options_.any_talker, options_.accept_null_fields,
                                                     [](const std::string& hint) {
                                                         std::fprintf(stderr, "%s\n", hint.c_str());
                                                     });
    raw = nullptr;
    // Not having this interface is no error: the session then gives no hints and no sentences, and
    // hands_on_sentences() is false.
    if (gps_->QueryInterface(ReceiverDiagnostics::iid, &raw) == S_OK && raw) {
        source_->diagnostics = Ref<ReceiverDiagnostics>::adopt(static_cast<ReceiverDiagnostics*>(raw));
        ReceiverHints* hints = source_->hints.get();
        Ref<Sink> sink = sink_;
        // Captures the hints and a counted sink rather than the session. The hints see a sentence
        // before the host does.
        source_->diagnostics->set_sentence_observer([hints, sink](const receiver::SentenceOutcome& outcome) {
            hints->saw(outcome);
            sink->sentence(outcome.sentence);
        });
    }
}

GpsSession::~GpsSession() {
    // The idle callback holds a bare pointer to the session, so it goes first. The follower goes
    // before the receiver it was given is disabled, and the observer before the hints it points
    // to. Detaching ahead of Disable keeps events raised by that call from the host. The replay
    // goes last, so its pseudo-terminal is still there while the receiver is disabled.
    if (source_->pending_end) g_source_remove(source_->pending_end);
    source_->follower.reset();
    if (source_->diagnostics) source_->diagnostics->set_sentence_observer(nullptr);
    sink_->detach();
    if (cookie_) source_->point->Unadvise(cookie_);
    try {
        call_method(*gps_, "Disable");
    } catch (const Error&) {
    }
    source_->replay.reset();
}

bool GpsSession::hands_on_sentences() const { return source_->diagnostics != nullptr; }

// Only options that were given are written, apart from the port: empty settings or a switch left
// off keep the component's own value.
void GpsSession::apply_settings() {
    if (!options_.settings.empty()) put_property(*gps_, "Settings", Variant(options_.settings));
    put_property(*gps_, "CommPort", Variant(static_cast<std::int16_t>(options_.port)));
    if (options_.any_talker) put_property(*gps_, "Accept_Any_Talker", Variant(true));
    if (options_.accept_null_fields) put_property(*gps_, "Accept_Null_Fields", Variant(true));
}

void GpsSession::end(int status) {
    // From the main loop, never inside the call that found the end, so
    // that the host's loop hears it even before it runs.
    if (source_->pending_end || !ended_) return;
    source_->end_status = status;
    source_->pending_end = g_idle_add(
        [](gpointer self) -> gboolean {
            auto* session = static_cast<GpsSession*>(self);
            // Cleared before the callback, so that a host destroying the session there does not
            // remove this source a second time.
            session->source_->pending_end = 0;
            if (session->ended_) {
                // Moved to a local, so the function outlives the session if its own call destroys
                // it. Nothing of the session is touched afterwards.
                Ended ended = std::move(session->ended_);
                session->ended_ = nullptr;
                ended(session->source_->end_status);
            }
            return G_SOURCE_REMOVE;
        },
        this);
}

void GpsSession::start(Ended ended) {
    ended_ = std::move(ended);
    // The default serves the replay alone; apply_settings() still leaves the component's Settings
    // as they are.
    const std::string_view settings = options_.settings.empty() ? DEFAULT_SETTINGS : options_.settings;
    if (options_.sample_drive()) {
        source_->replay = Replay::of_text(bundled_sample_drive(), settings, options_.speed, options_.max_gap_s);
        notice_("replaying the sample drive " + std::string(BUNDLED_SAMPLE_NAME) + " over a pseudo-terminal");
        notice_("to use a real receiver, give --device /dev/ttyUSB0 (or --port N)");
    } else if (!options_.replay.empty()) {
        source_->replay = Replay::of_file(options_.replay, settings, options_.speed, options_.max_gap_s);
    }
    std::string device = options_.device;
    if (source_->replay) device = source_->replay->device();
    // A replay's pseudo-terminal takes the place of any device given. The path is tied to the port
    // number through the process environment, replacing an earlier value, and this has to happen
    // before the receiver is enabled.
    if (!device.empty()) setenv(platform::port_variable(options_.port).c_str(), device.c_str(), 1);

    apply_settings();
    if (!options_.opens_port()) {
        // Simulating without a port of its own, the receiver is loaded with
        // Disable, which opens nothing; the mode is set after the load.
        call_method(*gps_, "Disable");
        put_property(*gps_, "Mode", Variant(std::int32_t{1}));
        return;
    }
    if (source_->replay) {
        call_method(*gps_, "Enable");
        // A port that did not open is reported in this property, so it is checked here before the
        // replay feeds anything.
        const std::string reason = get_property(*gps_, "Last_Port_Error").string();
        if (!reason.empty()) throw Error(E_FAIL, std::string(LIBRARY_SOURCE), "the replay's port did not open: " + reason);
        if (options_.simulate) put_property(*gps_, "Mode", Variant(std::int32_t{1}));
        source_->replay->start([this](const std::string& failure) {
            if (!failure.empty()) notice_(failure);
            const Replay& replay = *source_->replay;
            // A few stray CRs among proper lines stay unmentioned: 500 lone CRs against 1 line
            // written give the notice, 3 against 500 do not.
            if (replay.lone_crs() > replay.lines_written())
                notice_("the input ends its lines with CR alone (" + std::to_string(replay.lone_crs()) +
                        " of them), and lines end with CR LF or LF: convert them first, as with tr '\\r' '\\n'");
            end(failure.empty() ? 0 : 1);
        });
        return;
    }
    // With no device given, the follower gets the one that belongs to the port number. Its status
    // reaches the host through end().
    source_->follower = std::make_unique<PortFollower>(
        *gps_, device.empty() ? platform::device_for_port(options_.port) : device, notice_,
        [this](int status) { end(status); });
    source_->follower->start();
    if (options_.simulate) put_property(*gps_, "Mode", Variant(std::int32_t{1}));
}

}  // namespace trevanqo::tools
