// A COM client of Trevanqo.GPS through the system's runtime alone, the way
// a host written elsewhere would use it: the object by its ProgID
// (registered with regsvr32), the event interface and its dispatch
// identifiers from the object's own class information, a sink connected
// with IConnectionPoint::Advise, and the receiver driven through
// IDispatch. It links nothing of this system.
//
// Against a pseudo-terminal as COM3 (see wine-pty-run): a fix brings
// NewReading with the live reading by reference, as VT_BYREF|VT_DISPATCH
// (a sink that stores another reading there replaces the live one, and a
// sink that checks arguments against the type information accepts it),
// the container and the point enumerate their point and connections, a
// sentence without a fix Unlocked, and the silence after them NoData when
// the watchdog's minute has passed at a 15 s heartbeat tick (so this
// client waits up to 80 s).
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "check.h"
#include "pty_peer.h"

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

namespace trevanqo::win32_test {
namespace {

using namespace std::chrono_literals;

const std::string FIX = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68";
const std::string NO_FIX = "$GPRMC,225446,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*7F";

template <typename T>
class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    void** void_out() { return reinterpret_cast<void**>(out()); }
    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

DISPID dispid_of(IDispatch* object, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) fail(__FILE__, __LINE__, "no member named " + std::to_string(hr));
    return id;
}

HRESULT invoke(IDispatch* object, const wchar_t* name, WORD kind, std::vector<VARIANT> arguments, VARIANT* result) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return object->Invoke(dispid_of(object, name), IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr,
                          nullptr);
}

// What both test sinks share: an IDispatch on the test's stack that
// answers to the event interface's identifier and has no type information
// of its own; each sink's Invoke is its own.
class StackSink : public IDispatch {
public:
    explicit StackSink(const IID& events) : events_(events) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, events_)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    ULONG references() const { return references_; }

private:
    IID events_;
    ULONG references_ = 1;
};

// The sink whose Invoke records each event by the dispatch identifiers
// the type information gave.
class EventSink final : public StackSink {
public:
    EventSink(const IID& events, DISPID new_reading, DISPID unlocked, DISPID no_data)
        : StackSink(events), new_reading_(new_reading), unlocked_(unlocked), no_data_(no_data) {}

    std::vector<std::string> events;
    float latitude = 0;
    // Stored into the by-reference argument at the next NewReading.
    IDispatch* replacement = nullptr;
    VARTYPE position_type = VT_EMPTY;
    DWORD thread = GetCurrentThreadId();
    bool other_thread = false;

    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& e : events) n += e == name;
        return n;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        other_thread = other_thread || GetCurrentThreadId() != thread;
        if (id == new_reading_) {
            events.push_back("NewReading");
            if (params->cArgs == 1) {
                // By reference: to the object itself, or to a VARIANT holding it.
                VARIANT& position = params->rgvarg[0];
                position_type = position.vt;
                IDispatch* reading = nullptr;
                if (position.vt == (VT_BYREF | VT_DISPATCH)) reading = *position.ppdispVal;
                if (position.vt == (VT_BYREF | VT_VARIANT) && position.pvarVal->vt == VT_DISPATCH)
                    reading = position.pvarVal->pdispVal;
                if (reading != nullptr && replacement != nullptr) {
                    replacement->AddRef();
                    if (position.vt == (VT_BYREF | VT_DISPATCH)) {
                        (*position.ppdispVal)->Release();
                        *position.ppdispVal = replacement;
                    } else {
                        VariantClear(position.pvarVal);
                        position.pvarVal->vt = VT_DISPATCH;
                        position.pvarVal->pdispVal = replacement;
                    }
                    replacement = nullptr;
                } else if (reading != nullptr) {
                    VARIANT value;
                    VariantInit(&value);
                    if (SUCCEEDED(invoke(reading, L"Latitude", DISPATCH_PROPERTYGET, {}, &value)) &&
                        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_R4)))
                        latitude = value.fltVal;
                    VariantClear(&value);
                }
            }
        } else if (id == unlocked_) {
            events.push_back("Unlocked");
        } else if (id == no_data_) {
            events.push_back("NoData");
        } else {
            events.push_back("unknown " + std::to_string(id));
        }
        return S_OK;
    }


private:
    DISPID new_reading_, unlocked_, no_data_;
};

// The VARTYPE a typed caller passes for a parameter declared so: a pointer
// is by reference, and an interface or class is an object.
VARTYPE declared_type(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt == VT_PTR) {
        const TYPEDESC& to = *type.lptdesc;
        if (to.vt == VT_USERDEFINED) return VT_DISPATCH;  // a pointer to an interface
        return VARTYPE(VT_BYREF | declared_type(info, to));
    }
    if (type.vt == VT_USERDEFINED) {
        Com<ITypeInfo> referred;
        TYPEATTR* attributes = nullptr;
        VARTYPE found = VT_USERDEFINED;
        if (SUCCEEDED(info->GetRefTypeInfo(type.hreftype, referred.out())) &&
            SUCCEEDED(referred->GetTypeAttr(&attributes))) {
            if (attributes->typekind == TKIND_ENUM) found = VT_I4;
            referred->ReleaseTypeAttr(attributes);
        }
        return found;
    }
    return type.vt;
}

// A sink typed by the event interface's type information, as a host's
// typed sinks are (a class's WithEvents handler, an event map): each
// argument must have the VARTYPE its parameter's declaration gives
// (NewReading's GPS_Reading** is VT_BYREF|VT_DISPATCH) or one the runtime
// converts to it, else the call is a type mismatch and the handler is not
// reached. (A dispatch interface's functions are FUNC_DISPATCH, for which
// ITypeInfo::Invoke only calls the object's own IDispatch::Invoke, so the
// check is the sink's, as those hosts make it.)
class TypedSink final : public StackSink {
public:
    TypedSink(const IID& events, ITypeInfo* info) : StackSink(events), info_(info) { info_->AddRef(); }
    ~TypedSink() { info_->Release(); }

    HRESULT last_result = S_OK;
    VARTYPE position_type = VT_EMPTY;
    int new_readings = 0;
    float latitude = 0;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT* bad_argument) override {
        last_result = typed_call(id, params, bad_argument);
        return last_result;
    }


private:
    HRESULT typed_call(DISPID id, DISPPARAMS* params, UINT* bad_argument) {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info_->GetTypeAttr(&attributes))) return E_FAIL;
        const UINT functions = attributes->cFuncs;
        info_->ReleaseTypeAttr(attributes);
        for (UINT f = 0; f < functions; ++f) {
            FUNCDESC* function = nullptr;
            if (FAILED(info_->GetFuncDesc(f, &function))) return E_FAIL;
            if (function->memid != id) {
                info_->ReleaseFuncDesc(function);
                continue;
            }
            HRESULT hr = params->cArgs == UINT(function->cParams) ? S_OK : DISP_E_BADPARAMCOUNT;
            for (UINT i = 0; i < params->cArgs && SUCCEEDED(hr); ++i) {
                VARIANT& argument = params->rgvarg[params->cArgs - 1 - i];
                const VARTYPE wanted = declared_type(info_, function->lprgelemdescParam[i].tdesc);
                if (i == 0) position_type = argument.vt;
                // A by-reference parameter takes its own type only: the
                // runtime converts values, never references.
                VARIANT converted;
                VariantInit(&converted);
                if (argument.vt != wanted &&
                    ((wanted & VT_BYREF) || FAILED(VariantChangeType(&converted, &argument, 0, wanted)))) {
                    hr = DISP_E_TYPEMISMATCH;
                    if (bad_argument) *bad_argument = params->cArgs - 1 - i;
                }
                VariantClear(&converted);
            }
            BSTR name = nullptr;
            UINT names = 0;
            info_->GetNames(id, &name, 1, &names);
            if (SUCCEEDED(hr) && names == 1 && std::wstring(name) == L"NewReading") on_new_reading(*params->rgvarg[0].ppdispVal);
            SysFreeString(name);
            info_->ReleaseFuncDesc(function);
            return hr;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    void on_new_reading(IDispatch* position) {
        ++new_readings;
        VARIANT value;
        VariantInit(&value);
        if (position && SUCCEEDED(invoke(position, L"Latitude", DISPATCH_PROPERTYGET, {}, &value)) &&
            SUCCEEDED(VariantChangeType(&value, &value, 0, VT_R4)))
            latitude = value.fltVal;
        VariantClear(&value);
    }

    ITypeInfo* info_;
};

// The connections a point enumerates, as (cookie, sink) pairs; each pUnk
// is released after it is compared.
std::vector<std::pair<DWORD, IUnknown*>> connections_of(IConnectionPoint* point) {
    std::vector<std::pair<DWORD, IUnknown*>> found;
    Com<IEnumConnections> connections;
    CHECK(SUCCEEDED(point->EnumConnections(connections.out())));
    if (!connections.get()) return found;
    CONNECTDATA data[4];
    ULONG fetched = 0;
    CHECK_EQ(connections->Next(4, data, &fetched), S_FALSE);
    for (ULONG i = 0; i < fetched; ++i) {
        found.emplace_back(data[i].dwCookie, data[i].pUnk);
        data[i].pUnk->Release();
    }
    return found;
}

IUnknown* identity_of(IUnknown* object) {
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (identity) identity->Release();
    return identity;
}

// The container offers exactly one point, __GPS's, the one
// FindConnectionPoint finds; its enumerator skips, resets and clones.
void container_enumerates_its_point(IConnectionPointContainer* container, const IID& events) {
    Com<IEnumConnectionPoints> points;
    CHECK(SUCCEEDED(container->EnumConnectionPoints(points.out())));
    if (!points.get()) return;
    IConnectionPoint* got[2] = {nullptr, nullptr};
    ULONG fetched = 0;
    CHECK_EQ(points->Next(2, got, &fetched), S_FALSE);
    CHECK_EQ(fetched, ULONG(1));
    if (fetched != 1) return;
    IID iid{};
    CHECK(SUCCEEDED(got[0]->GetConnectionInterface(&iid)));
    CHECK(IsEqualIID(iid, events));
    Com<IConnectionPointContainer> back;
    CHECK(SUCCEEDED(got[0]->GetConnectionPointContainer(back.out())));
    CHECK(identity_of(back.get()) == identity_of(container));
    got[0]->Release();

    CHECK_EQ(points->Next(1, got, nullptr), S_FALSE);  // at the end
    CHECK_EQ(points->Next(2, got, nullptr), E_INVALIDARG);
    CHECK_EQ(points->Reset(), S_OK);
    CHECK_EQ(points->Skip(1), S_OK);
    CHECK_EQ(points->Skip(1), S_FALSE);
    CHECK_EQ(points->Reset(), S_OK);
    Com<IEnumConnectionPoints> copy;
    CHECK(SUCCEEDED(points->Clone(copy.out())));
    points.reset();  // the clone holds its own references
    if (!copy.get()) return;
    CHECK_EQ(copy->Next(1, got, nullptr), S_OK);
    if (got[0]) {
        CHECK(SUCCEEDED(got[0]->GetConnectionInterface(&iid)));
        CHECK(IsEqualIID(iid, events));
        got[0]->Release();
    }
}

// The default source interface of the object's class, and its type info.
bool find_events(IDispatch* gps, IID& events, Com<ITypeInfo>& info) {
    Com<IProvideClassInfo2> provider;
    if (FAILED(gps->QueryInterface(IID_IProvideClassInfo2, provider.void_out()))) return false;
    if (FAILED(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events))) return false;
    Com<ITypeInfo> coclass;
    if (FAILED(provider->GetClassInfo(coclass.out()))) return false;
    TYPEATTR* attributes = nullptr;
    coclass->GetTypeAttr(&attributes);
    bool found = false;
    for (UINT i = 0; i < attributes->cImplTypes && !found; ++i) {
        INT flags = 0;
        HREFTYPE reference = 0;
        coclass->GetImplTypeFlags(i, &flags);
        if ((flags & (IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT)) != (IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FDEFAULT))
            continue;
        found = SUCCEEDED(coclass->GetRefTypeOfImplType(i, &reference)) &&
                SUCCEEDED(coclass->GetRefTypeInfo(reference, info.out()));
    }
    coclass->ReleaseTypeAttr(attributes);
    return found;
}

DISPID event_id(ITypeInfo* info, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    MEMBERID id = MEMBERID_NIL;
    if (FAILED(info->GetIDsOfNames(names, 1, &id))) fail(__FILE__, __LINE__, "no event named so");
    return id;
}

void events_arrive_through_the_connection_point() {
    CLSID clsid{};
    CHECK(SUCCEEDED(CLSIDFromProgID(L"Trevanqo.GPS", &clsid)));
    Com<IDispatch> gps;
    HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, gps.void_out());
    CHECK(SUCCEEDED(created));
    if (FAILED(created)) return;

    IID events{};
    Com<ITypeInfo> events_info;
    CHECK(find_events(gps.get(), events, events_info));
    if (events_info.get() == nullptr) return;
    EventSink sink(events, event_id(events_info.get(), L"NewReading"), event_id(events_info.get(), L"Unlocked"),
                   event_id(events_info.get(), L"NoData"));

    Com<IConnectionPointContainer> container;
    CHECK(SUCCEEDED(gps->QueryInterface(IID_IConnectionPointContainer, container.void_out())));
    Com<IConnectionPoint> point;
    CHECK(SUCCEEDED(container->FindConnectionPoint(events, point.out())));
    DWORD cookie = 0;
    CHECK(SUCCEEDED(point->Advise(&sink, &cookie)));
    CHECK(cookie != 0);

    VARIANT port;
    port.vt = VT_I2;
    port.iVal = 3;
    CHECK(SUCCEEDED(invoke(gps.get(), L"CommPort", DISPATCH_PROPERTYPUT, {port}, nullptr)));
    CHECK(SUCCEEDED(invoke(gps.get(), L"Enable", DISPATCH_METHOD, {}, nullptr)));
    VARIANT error;
    VariantInit(&error);
    CHECK(SUCCEEDED(invoke(gps.get(), L"Last_Port_Error", DISPATCH_PROPERTYGET, {}, &error)));
    CHECK(error.vt == VT_BSTR && SysStringLen(error.bstrVal) == 0);
    VariantClear(&error);

    peer_write(FIX + "\r\n");
    CHECK(pump_until([&] { return sink.count("NewReading") == 1; }, 5s));
    // A by-reference object, as the type library declares the parameter.
    CHECK_EQ(sink.position_type, VARTYPE(VT_BYREF | VT_DISPATCH));
    CHECK(sink.latitude > 49.2741f && sink.latitude < 49.2742f);

    // A sink that stores another reading into the argument replaces the
    // live reading: the object's Latitude is the new reading's.
    CLSID reading_class{};
    CHECK(SUCCEEDED(CLSIDFromProgID(L"Trevanqo.GPS_Reading", &reading_class)));
    Com<IDispatch> mine;
    CHECK(SUCCEEDED(CoCreateInstance(reading_class, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, mine.void_out())));
    VARIANT latitude;
    latitude.vt = VT_R4;
    latitude.fltVal = 12.5f;
    CHECK(SUCCEEDED(invoke(mine.get(), L"Latitude", DISPATCH_PROPERTYPUT, {latitude}, nullptr)));
    sink.replacement = mine.get();
    peer_write(FIX + "\r\n");
    CHECK(pump_until([&] { return sink.count("NewReading") == 2; }, 5s));
    CHECK(sink.replacement == nullptr);
    VARIANT live;
    VariantInit(&live);
    CHECK(SUCCEEDED(invoke(gps.get(), L"Latitude", DISPATCH_PROPERTYGET, {}, &live)));
    CHECK(live.vt == VT_R4 && live.fltVal == 12.5f);
    VariantClear(&live);

    container_enumerates_its_point(container.get(), events);

    // A second sink, dispatched by the runtime through the type information:
    // both are enumerated, by their cookies and their own IUnknowns, and
    // both get the next reading.
    TypedSink typed(events, events_info.get());
    DWORD typed_cookie = 0;
    CHECK(SUCCEEDED(point->Advise(&typed, &typed_cookie)));
    CHECK(typed_cookie != 0 && typed_cookie != cookie);
    std::vector<std::pair<DWORD, IUnknown*>> connected = connections_of(point.get());
    CHECK_EQ(connected.size(), std::size_t(2));
    if (connected.size() == 2) {
        CHECK(connected[0].first == cookie && connected[0].second == identity_of(&sink));
        CHECK(connected[1].first == typed_cookie && connected[1].second == identity_of(&typed));
    }
    peer_write(FIX + "\r\n");
    CHECK(pump_until([&] { return sink.count("NewReading") == 3 && typed.new_readings == 1; }, 5s));
    CHECK_EQ(typed.position_type, VARTYPE(VT_BYREF | VT_DISPATCH));
    CHECK_EQ(typed.last_result, S_OK);
    CHECK(typed.latitude > 49.2741f && typed.latitude < 49.2742f);

    CHECK(SUCCEEDED(point->Unadvise(typed_cookie)));
    CHECK_EQ(typed.references(), ULONG(1));
    connected = connections_of(point.get());
    CHECK_EQ(connected.size(), std::size_t(1));
    if (connected.size() == 1) CHECK(connected[0].first == cookie && connected[0].second == identity_of(&sink));

    peer_write(NO_FIX + "\r\n");
    CHECK(pump_until([&] { return sink.count("Unlocked") == 1; }, 5s));
    CHECK_EQ(sink.events.size(), std::size_t(4));

    // The watchdog: more than 60 s without a fix, seen at a 15 s tick.
    ULONGLONG silent_from = GetTickCount64();
    CHECK(pump_until([&] { return sink.count("NoData") == 1; }, 80s));
    double waited = static_cast<double>(GetTickCount64() - silent_from) / 1000.0;
    std::printf("NoData after %.1f s of silence\n", waited);
    CHECK(waited > 45.0);
    CHECK(!sink.other_thread);

    CHECK(SUCCEEDED(point->Unadvise(cookie)));
    CHECK_EQ(sink.references(), ULONG(1));
    point.reset();
    container.reset();
    gps.reset();
}

// A Single in its shortest exact text, as the Linux build's decode writes
// it in JSON.
std::string single_text(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The sentences of the file in TREVANQO_SENTENCES, one by one through
// COM3: for each NewReading a line "reading LAT LON SPEED DIRECTION" of
// the live reading's Singles, for each Unlocked "unlocked", for a driver
// to compare with the other bitness and the Linux build.
void sentences_decode_as_on_linux() {
    const char* path = std::getenv("TREVANQO_SENTENCES");
    if (!path) return;  // the driver gave no table
    std::ifstream file(path);
    CHECK(file.good());
    CLSID clsid{};
    CHECK(SUCCEEDED(CLSIDFromProgID(L"Trevanqo.GPS", &clsid)));
    Com<IDispatch> gps;
    CHECK(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, gps.void_out())));
    if (!gps.get()) return;
    IID events{};
    Com<ITypeInfo> events_info;
    CHECK(find_events(gps.get(), events, events_info));
    if (!events_info.get()) return;
    EventSink sink(events, event_id(events_info.get(), L"NewReading"), event_id(events_info.get(), L"Unlocked"),
                   event_id(events_info.get(), L"NoData"));
    Com<IConnectionPointContainer> container;
    Com<IConnectionPoint> point;
    DWORD cookie = 0;
    CHECK(SUCCEEDED(gps->QueryInterface(IID_IConnectionPointContainer, container.void_out())));
    CHECK(SUCCEEDED(container->FindConnectionPoint(events, point.out())));
    CHECK(SUCCEEDED(point->Advise(&sink, &cookie)));
    VARIANT port;
    port.vt = VT_I2;
    port.iVal = 3;
    CHECK(SUCCEEDED(invoke(gps.get(), L"CommPort", DISPATCH_PROPERTYPUT, {port}, nullptr)));
    CHECK(SUCCEEDED(invoke(gps.get(), L"Enable", DISPATCH_METHOD, {}, nullptr)));
    std::string line;
    int sent = 0;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t before = sink.events.size();
        peer_write(line + "\r\n");
        ++sent;
        CHECK(pump_until([&] { return sink.events.size() > before; }, 5s));
        if (sink.events.size() <= before) continue;
        if (sink.events.back() != "NewReading") {
            std::printf("unlocked\n");
            continue;
        }
        std::string out = "reading";
        for (const wchar_t* name : {L"Latitude", L"Longitude", L"Speed", L"Direction"}) {
            VARIANT value;
            VariantInit(&value);
            CHECK(SUCCEEDED(invoke(gps.get(), name, DISPATCH_PROPERTYGET, {}, &value)));
            out += ' ';
            out += value.vt == VT_R4 ? single_text(value.fltVal) : std::string("?");
            VariantClear(&value);
        }
        std::printf("%s\n", out.c_str());
    }
    CHECK(sent > 0);
    CHECK(SUCCEEDED(invoke(gps.get(), L"Disable", DISPATCH_METHOD, {}, nullptr)));
    CHECK(SUCCEEDED(point->Unadvise(cookie)));
}

}  // namespace
}  // namespace trevanqo::win32_test

int main(int argc, char** argv) {
    using namespace trevanqo::win32_test;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int status = run_cases({{"sentences", sentences_decode_as_on_linux},
                            {"events", events_arrive_through_the_connection_point}},
                           argc, argv);
    CoUninitialize();
    return status;
}
