/*
 * Puts a host-facing object over one receiver form: properties and commands forward to mForm, and
 * the position values come from whichever reading is live at that moment. Events run the other
 * way, from the form through Relay to relay or relay_NewReading and on to the sinks in sinks_.
 * Hosts join by Advise or through the connection point that FindConnectionPoint makes, and both
 * routes share that one list. The constructor links the form to the relay, and the destructor must
 * cut that link before the relay goes.
 */
#include "component/gps.h"

#include <limits>

#include "automation/error.h"
#include "component/default_platform.h"
#include "receiver/frm_gps.h"

namespace trevanqo {

using namespace automation;

// The receiver's event sink: each handler relays the event of the same
// name and does nothing else.
class GPS::Relay final : public receiver::ReceiverEvents {
public:
    explicit Relay(GPS& owner) : owner_(owner) {}
    void NewReading(Ref<GPS_Reading>& Position) override { owner_.relay_NewReading(Position); }
    void Unlocked() override { owner_.relay(Unlocked_Event); }
    void NoData() override { owner_.relay(NoData_Event); }

private:
    // A plain reference, as the GPS owns this relay: a counted one would make a cycle and the GPS
    // would never be freed.
    GPS& owner_;
};

Ref<GPS> GPS::create() { return create(default_platform()); }

Ref<GPS> GPS::create(std::shared_ptr<receiver::PlatformServices> platform) {
    return Ref<GPS>(new GPS(std::move(platform)));
}

GPS::GPS(std::shared_ptr<receiver::PlatformServices> platform)
    : mForm(receiver::frmGPS::create(std::move(platform))), relay_(std::make_unique<Relay>(*this)) {
    mForm->set_events(relay_.get());
}

GPS::~GPS() {
    // No event may reach a host that has let go; the receiver ends as soon
    // as nothing else holds it (a notification in progress does).
    mForm->detach();
    // Members are destroyed only after this body, so relay_ still exists while the form is
    // detached and let go.
    mForm.reset();
}

void GPS::relay_NewReading(Ref<GPS_Reading>& Position) {
    Ref<GPS> keep(this);  // a sink may release the host's last reference
    Variant position(Position);
    Variant argument = Variant::by_ref(position);
    sinks_.fire(NewReading_Event, {&argument, 1});
    // The argument is by reference: a handler that stored another reading
    // replaces the live one, and one that stored Nothing empties it.
    if (position.is_object() && !position.object()) {
        Position.reset();
    } else if (GPS_Reading* replacement = as_gps_reading(position)) {
        // An untouched argument lands here too and puts the same reading back. A handler that
        // stored something else, such as a number, matches no branch and leaves the live reading
        // as it was.
        Position = Ref<GPS_Reading>(replacement);
    } else if (position.is_empty()) {
        Position.reset();
    }
}

void GPS::relay(EventId event) {
    Ref<GPS> keep(this);
    sinks_.fire(event);
}

float GPS::Latitude() { return mForm->live_reading()->Latitude(); }
float GPS::Longitude() { return mForm->live_reading()->Longitude(); }
Date GPS::GMT() { return mForm->live_reading()->GMT(); }
float GPS::Direction() { return mForm->live_reading()->Direction(); }
std::string GPS::Last_NMEA_Sentence() { return mForm->Last_NMEA_Sentence(); }
float GPS::Speed() { return mForm->live_reading()->Speed(); }
// Asked of the form itself, not of the live reading.
bool GPS::Locked() { return mForm->Locked(); }
GPS_MODE GPS::Mode() { return static_cast<GPS_MODE>(static_cast<std::int32_t>(mForm->Mode())); }

void GPS::Mode(GPS_MODE newMode) {
    const std::int32_t value = newMode;
    // The form takes 16 bits, so the range is checked before the cast: 65537 would otherwise wrap
    // to 1 and select the simulator.
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw Error::overflow();
    mForm->Mode(static_cast<std::int16_t>(value));
}

Ref<GPS_Reading> GPS::Current_Reading() {
    Ref<GPS_Reading> live = mForm->live_reading();
    Variant local(GPS_Reading::create());
    live->Copy_To(Variant::by_ref(local));
    // Copy_To got local by reference, so what it holds now is read back; if that is no reading, a
    // fresh one is returned and the caller still gets an object.
    if (GPS_Reading* copy = as_gps_reading(local)) return Ref<GPS_Reading>(copy);
    return GPS_Reading::create();
}

void GPS::Enable() { mForm->Enable(); }
void GPS::Disable() { mForm->Disable(); }
void GPS::Show_GUI() { mForm->Show_GUI(); }
void GPS::Hide_GUI() { mForm->Hide_GUI(); }
void GPS::Settings(const std::string& newSettings) { mForm->Settings(std::string(newSettings)); }
std::string GPS::Settings() { return mForm->Settings(); }
void GPS::CommPort(std::int16_t newPort) { mForm->CommPort(newPort); }
std::int16_t GPS::CommPort() { return mForm->CommPort(); }
bool GPS::Accept_Any_Talker() { return mForm->Accept_Any_Talker(); }
void GPS::Accept_Any_Talker(bool newAccept_Any_Talker) { mForm->Accept_Any_Talker(newAccept_Any_Talker); }
std::string GPS::Last_Port_Error() { return mForm->Last_Port_Error(); }
bool GPS::Accept_Null_Fields() { return mForm->Accept_Null_Fields(); }
void GPS::Accept_Null_Fields(bool newAccept_Null_Fields) { mForm->Accept_Null_Fields(newAccept_Null_Fields); }

const receiver::DecodeStatistics& GPS::statistics() { return mForm->statistics(); }
void GPS::set_sentence_observer(receiver::SentenceObserver observer) {
    mForm->set_sentence_observer(std::move(observer));
}

std::uint32_t GPS::Advise(Dispatch& sink) { return sinks_.advise(&sink); }
void GPS::Unadvise(std::uint32_t cookie) { sinks_.unadvise(cookie); }

HRESULT GPS::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    // Each branch casts to the named base before the pointer becomes void, as the bases can lie at
    // different addresses, and adds the reference that the caller must release.
    if (iid == IID_IDispatch || iid == _GPS::iid || iid == GPS::clsid) {
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    if (iid == ConnectionPointContainer::iid) {
        AddRef();
        *out = static_cast<ConnectionPointContainer*>(this);
        return S_OK;
    }
    // For tools only; no type information describes it.
    if (iid == ReceiverDiagnostics::iid) {
        AddRef();
        *out = static_cast<ReceiverDiagnostics*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT GPS::FindConnectionPoint(const Guid& iid, ConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != events_iid && iid != IID_IDispatch) return hresult(0x80040200);  // CONNECT_E_NOCONNECTION
    return catch_to_hresult([&] {
        // The added reference belongs to the caller. If the allocation throws, point stays null
        // and the caller gets an error code.
        auto* cp = new SinkListConnectionPoint(*static_cast<_GPS*>(this), sinks_, events_iid);
        cp->AddRef();
        *point = cp;
        return S_OK;
    });
}

}  // namespace trevanqo
