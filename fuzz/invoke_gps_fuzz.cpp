// Fuzz target: late-bound Invoke on the GPS component, on a fake platform.
//
// The input is a script (dispatch_fuzzing.h) of up to 64 steps. Besides
// calls on the component with identifiers, flags, argument counts and
// arguments read from the input, a step may be what the platform does
// meanwhile: serial text arriving (real sentences or any bytes), a
// heartbeat tick with the clock moved by any amount, the device hanging
// up, the control starting to refuse ports, settings, opens or reads, the
// user clicking, closing or editing the window, or event sinks connecting
// and disconnecting. Sinks check each event's shape and, from the input,
// call back into the component, replace the NewReading position with any
// value, disconnect, fail, or drop the host's reference to the component
// in the middle of its own event.
//
// What must hold: the late-bound invariants of dispatch_fuzzing.h for
// every call; events carry exactly their arguments (NewReading one
// reading by reference, locked, its Singles finite); no crash, leak or
// undefined behaviour, whatever reentrancy the sinks make.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/connection_point.h"
#include "automation/error.h"
#include "component/gps.h"
#include "dispatch_fuzzing.h"
#include "receiver/frm_gps.h"
#include "tests/receiver/fake_platform.h"

const char* const trevanqo::fuzzing::target_name = "late-bound";

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;
using namespace trevanqo::fuzzing;
using receiver::Control;
using receiver::testing::FakePlatform;
using receiver::testing::Journal;

constexpr std::string_view SENTENCES[] = {
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71",
    "$GPRMC,123456,V,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W",
    "$GNRMC,132000.00,A,3546.7760,N,07838.2920,W,000.0,090.0,150624,,,A*50",
    "$GPRMC,235959,A,9999.999,S,18000.000,E,999999.9,-1,311299,,",
    "$GPRMC,120000,A,3544.032,N,07844.867,W,1e5,180.0,010101,,",
    "$GPRMC,120000,A,3544.032,N,07844.867,W,012.3,180.0,310201,,",
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
    "$GPRMC,1234",
    "garbage without a dollar",
};

struct Session {
    Journal journal;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(journal);
    Choices& in;
    Pool pool{in};
    Ref<GPS> gps;
    std::vector<std::uint32_t> cookies;
    // Serial text or a tick handed to the receiver inside a notification
    // that another one started: the decode it makes may rewrite or replace
    // the live reading before the sinks of an event already under way see
    // it, so from then until the outermost one ends, no event's position
    // is checked against the decode.
    int feeding = 0;
    bool fed_inside_a_notification = false;
    template <class Feed>
    void feed(Feed&& f) {
        if (feeding > 0) fed_inside_a_notification = true;
        else fed_inside_a_notification = false;
        ++feeding;
        f();
        --feeding;
    }

    explicit Session(Choices& choices) : in(choices) {}
    // Connection points handed out, each holding the component alive.
    std::vector<Ref<ConnectionPoint>> points;

    void step(int depth);
    void connect_from_input();
    void drop_gps() {
        gps.reset();
        pool.objects[0].reset();
    }
};

class CheckingSink final : public RefCounted<Dispatch> {
public:
    explicit CheckingSink(Session& session) : session_(session) {}

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IDispatch && iid != GPS::events_iid) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char*, std::size_t, DISPID* id) override {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count, Variant*) override {
        check(flags == DISPATCH_METHOD, "an event is not a method call");
        check(id == GPS::NewReading_Event || id == GPS::Unlocked_Event || id == GPS::NoData_Event, "an unknown event");
        check(count == (id == GPS::NewReading_Event ? 1u : 0u), "an event with a wrong argument count");
        if (id == GPS::NewReading_Event) {
            check(args[0].is_by_ref(), "NewReading's position is not by reference");
            // An earlier sink may have stored another value into it; the
            // receiver takes that only once every sink has run.
            const GPS_Reading* position = as_gps_reading(args[0]);
            const GPS_Reading* live = session_.gps ? session_.gps->receiver().live_reading().get() : nullptr;
            if (position && position == live && !session_.fed_inside_a_notification) {
                check(position->Locked(), "NewReading's position is not locked");
                check(std::isfinite(position->Latitude()) && std::isfinite(position->Longitude()) &&
                          std::isfinite(position->Speed()) && std::isfinite(position->Direction()) &&
                          std::isfinite(position->GMT()),
                      "NewReading's position holds a value that is not finite");
            }
        }

        Pool& pool = session_.pool;
        switch (session_.in.byte() % 8) {
            case 3:
                if (pool.depth < MAX_DEPTH) {
                    ++pool.depth;
                    session_.step(pool.depth);
                    --pool.depth;
                }
                break;
            case 4:
                if (id == GPS::NewReading_Event) args[0].assign(pool.value());
                break;
            case 5: session_.drop_gps(); break;
            case 6:
                if (session_.gps && !session_.cookies.empty())
                    session_.gps->Unadvise(session_.cookies[session_.in.byte() % session_.cookies.size()]);
                break;
            case 7: return E_FAIL;
            default: break;
        }
        return S_OK;
    }

private:
    Session& session_;
};

void Session::step(int depth) {
    FakePlatform& p = *platform;
    const std::uint8_t op = in.byte();
    switch (op % 16) {
        case 7:
            if (gps) lookup_from_input(*gps, GPS::type_info(), pool);
            break;
        case 8: {  // serial text arrives
            const std::uint8_t pick = in.byte();
            std::string text = pick < 160 ? std::string(SENTENCES[pick % std::size(SENTENCES)]) + "\r\n" : in.text();
            feed([&] { p.line.deliver(text); });
            break;
        }
        case 9: {  // a heartbeat tick, the clock moved by any amount
            const std::uint8_t pick = in.byte();
            const int seconds = pick < 192 ? 15 : static_cast<std::int8_t>(in.byte()) * 3600;
            feed([&] { p.run_heartbeat(1, seconds); });
            break;
        }
        case 10:
            if (p.line.open) p.line.hang_up();
            break;
        case 11:  // the control starts refusing things
            switch (in.byte() % 6) {
                case 0: p.line.rejected_ports.insert(static_cast<std::int16_t>(in.u16() % 4)); break;
                case 1: p.line.rejected_settings.insert(in.byte() & 1 ? "4800,N,8,1" : in.text()); break;
                case 2: p.line.open_failure = in.byte() & 1 ? "cannot open /dev/ttyS0: Device or resource busy" : ""; break;
                case 3: p.line.fail_input = !p.line.fail_input; break;
                case 4: p.line.fail_open_reads = !p.line.fail_open_reads; break;
                default:
                    p.line.rejected_ports.clear();
                    p.line.rejected_settings.clear();
                    p.line.open_failure.clear();
                    p.line.fail_input = p.line.fail_open_reads = false;
                    break;
            }
            break;
        case 12:  // the user acts on the window, which exists while the receiver does
            if (p.views_alive > 0 && p.commands) {
                switch (in.byte() % 5) {
                    case 0: p.commands->click(Control::Button_Enable); break;
                    case 1: p.commands->click(Control::Button_Disable); break;
                    case 2: p.commands->click(Control::Button_HideGUI); break;
                    case 3: p.commands->close_request(); break;
                    default:
                        p.commands->text_edited(static_cast<Control>(in.byte() % receiver::CONTROL_COUNT), in.text());
                        break;
                }
            }
            break;
        case 13:  // a sink connects or disconnects
            if (!gps) break;
            if (in.byte() & 1 || cookies.empty()) {
                Ref<CheckingSink> sink(new CheckingSink(*this));
                cookies.push_back(gps->Advise(*sink));
            } else {
                gps->Unadvise(cookies[in.byte() % cookies.size()]);
            }
            break;
        case 14:  // a call on a reading the component handed out
            if (depth == 0) {
                if (GPS_Reading* r = as_gps_reading(pool.last_result)) {
                    const Ref<GPS_Reading> keep(r);
                    invoke_from_input(*r, GPS_Reading::type_info(), pool);
                }
            }
            break;
        case 15:
            if (op == 0xFF) drop_gps();
            else if (gps) connect_from_input();
            break;
        default:
            if (gps) invoke_from_input(*gps, GPS::type_info(), pool);
            break;
    }
}

// QueryInterface and the connection point, as a host that binds events
// through them does: a sink connects and disconnects there, and the point
// keeps the component alive while a host holds it.
void Session::connect_from_input() {
    static constexpr Guid ANY_OTHER{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const Guid interfaces[] = {IID_IDispatch, _GPS::iid, GPS::clsid, ConnectionPointContainer::iid, GPS::events_iid,
                               ConnectionPoint::iid, ANY_OTHER, ReceiverDiagnostics::iid};
    const Guid& iid = interfaces[in.byte() % std::size(interfaces)];
    switch (in.byte() % 4) {
        case 0: {
            void* out = reinterpret_cast<void*>(1);
            const HRESULT hr = gps->QueryInterface(iid, &out);
            const bool offered = iid == IID_IDispatch || iid == _GPS::iid || iid == GPS::clsid ||
                                 iid == ConnectionPointContainer::iid || iid == ReceiverDiagnostics::iid;
            check(offered ? hr == S_OK && out : hr == E_NOINTERFACE && !out, "QueryInterface answers otherwise");
            if (iid == ConnectionPointContainer::iid) static_cast<ConnectionPointContainer*>(out)->Release();
            else if (iid == ReceiverDiagnostics::iid) static_cast<ReceiverDiagnostics*>(out)->Release();
            else if (out) static_cast<Dispatch*>(out)->Release();
            break;
        }
        case 1: {
            ConnectionPoint* point = reinterpret_cast<ConnectionPoint*>(1);
            const HRESULT hr = gps->FindConnectionPoint(iid, &point);
            const bool offered = iid == GPS::events_iid || iid == IID_IDispatch;
            check(offered ? hr == S_OK && point : failed(hr) && !point, "FindConnectionPoint answers otherwise");
            if (point) points.push_back(Ref<ConnectionPoint>::adopt(point));
            break;
        }
        case 2:
            if (!points.empty()) {
                Ref<CheckingSink> sink(new CheckingSink(*this));
                std::uint32_t cookie = 0;
                check(points[in.byte() % points.size()]->Advise(sink.get(), &cookie) == S_OK && cookie != 0,
                      "a connection point refused a sink");
                cookies.push_back(cookie);
            }
            break;
        default:
            if (!points.empty()) {
                const std::size_t i = in.byte() % points.size();
                if (!cookies.empty()) points[i]->Unadvise(cookies[in.byte() % cookies.size()]);
                if (in.byte() & 1) points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices in(data, size);
    Session session(in);
    session.gps = GPS::create(session.platform);
    // The fake control's failing PortOpen read is E_UNEXPECTED; the
    // receiver passes it on where the control's errors reach the caller.
    session.pool.unexpected_allowed = true;
    session.pool.objects = {session.gps, GPS_Reading::create(), ScriptedHost::create(session.pool),
                            ScriptedHost::create(session.pool)};
    session.pool.nested_call = [&](int depth) {
        if (session.gps) invoke_from_input(*session.gps, GPS::type_info(), session.pool);
    };

    for (int step = 0; step < 64 && !in.empty(); ++step) session.step(0);
    return 0;
}
