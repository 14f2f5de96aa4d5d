// A small in-process server for the script host's tests.
//
// TrevanqoTest.Probe has type information and a member of every value
// type, optional arguments, a failing method, late-bound access to an
// argument's properties (as the reading's navigation does it), an object
// result, and the events of __GPS, raised on demand. TrevanqoTest.Untyped
// offers no type information, so the host must tell its properties from
// its methods by asking. Both register into the per-user store like the
// component: DllRegisterServer, then CreateObject by ProgID.
#include <string>

#include "automation/class_factory.h"
#include "automation/connection_point.h"
#include "automation/dispatch_object.h"
#include "automation/late_bound.h"
#include "automation/server.h"

using namespace trevanqo::automation;

namespace {

// The only event interface that FindConnectionPoint accepts.
constexpr Guid EVENTS_IID{0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};

// Adds an identifier and no methods, so a request for it can be answered with the plain Dispatch
// pointer.
class ProbeInterface : public Dispatch {
public:
    static constexpr Guid iid{0x2C6A1E90, 0x55B3, 0x4F0D, {0x8A, 0x41, 0x0B, 0x93, 0x7E, 0x26, 0xC1, 0x5D}};

protected:
    // Protected and not virtual: deleting through this interface doesn't compile, and a probe ends
    // through Release.
    ~ProbeInterface() = default;
};

constexpr TypeRef BOOLEAN{TypeKind::Boolean};
constexpr TypeRef DATE{TypeKind::Date};
constexpr TypeRef INTEGER{TypeKind::Integer};
constexpr TypeRef LONG{TypeKind::Long};
constexpr TypeRef SINGLE{TypeKind::Single};
constexpr TypeRef DOUBLE{TypeKind::Double};
constexpr TypeRef STRING{TypeKind::String};
constexpr TypeRef VARIANT{TypeKind::Variant};
// Carries the name of PROBE_INTERFACE below, which declares that Sibling returns another probe.
constexpr TypeRef PROBE{TypeKind::Interface, "IProbe"};

// The value of a put has no name here, so no keyword can match it; its type is what the host
// converts an assigned value to.
constexpr ParamInfo LET_BOOLEAN[] = {{"", BOOLEAN, true}};
constexpr ParamInfo LET_DATE[] = {{"", DATE, true}};
constexpr ParamInfo LET_INTEGER[] = {{"", INTEGER, true}};
constexpr ParamInfo LET_LONG[] = {{"", LONG, true}};
constexpr ParamInfo LET_SINGLE[] = {{"", SINGLE, true}};
constexpr ParamInfo LET_DOUBLE[] = {{"", DOUBLE, true}};
constexpr ParamInfo LET_STRING[] = {{"", STRING, true}};
constexpr ParamInfo LET_VARIANT[] = {{"", VARIANT, true}};
// Two optional parameters with different defaults make a skipped one visible: Add(1, c=5) must
// come back as "1 20 5", the 20 filled in by the host.
constexpr ParamInfo ADD[] = {{"a", LONG, true}, {"b", LONG, true, true, 20}, {"c", LONG, true, true, 300}};
constexpr ParamInfo FAIL[] = {{"number", LONG}, {"source", STRING}, {"description", STRING}};
// `obj` is a Variant, so an object of any interface can be passed and is then used by name alone.
constexpr ParamInfo READ_PROPERTY[] = {{"obj", VARIANT, true}, {"name", STRING}};
constexpr ParamInfo WRITE_PROPERTY[] = {{"obj", VARIANT, true}, {"name", STRING}, {"value", VARIANT}};
constexpr ParamInfo RAISE_NEW_READING[] = {{"position", VARIANT}};

constexpr MemberKind GET = MemberKind::PropertyGet;
constexpr MemberKind LET = MemberKind::PropertyPut;
constexpr MemberKind METHOD = MemberKind::Method;

// The get and the let of a property share one name and one identifier, and the kind tells them
// apart. Identifiers 1 to 8 are also indexes into Probe::values, and each identifier must agree
// with the one in bindings(). Live and Sinks have no let, which makes them read-only.
constexpr MemberInfo PROBE_MEMBERS[] = {
    {"Flag", 1, GET, {}, BOOLEAN},          {"Flag", 1, LET, LET_BOOLEAN},
    {"When", 2, GET, {}, DATE},             {"When", 2, LET, LET_DATE},
    {"Small", 3, GET, {}, INTEGER},         {"Small", 3, LET, LET_INTEGER},
    {"Count", 4, GET, {}, LONG},            {"Count", 4, LET, LET_LONG},
    {"Ratio", 5, GET, {}, SINGLE},          {"Ratio", 5, LET, LET_SINGLE},
    {"Precise", 6, GET, {}, DOUBLE},        {"Precise", 6, LET, LET_DOUBLE},
    {"Text", 7, GET, {}, STRING},           {"Text", 7, LET, LET_STRING},
    {"Anything", 8, GET, {}, VARIANT},      {"Anything", 8, LET, LET_VARIANT},
    {"Add", 9, METHOD, ADD, STRING},
    {"Fail", 10, METHOD, FAIL},
    {"Read_Property", 11, METHOD, READ_PROPERTY, VARIANT},
    {"Write_Property", 12, METHOD, WRITE_PROPERTY},
    {"Sibling", 13, METHOD, {}, PROBE},
    {"Raise_NewReading", 14, METHOD, RAISE_NEW_READING, VARIANT},
    {"Raise_Unlocked", 15, METHOD, {}},
    {"Raise_NoData", 16, METHOD, {}},
    {"Live", 17, GET, {}, LONG},
    {"Sinks", 18, GET, {}, LONG},
};

constexpr InterfaceInfo PROBE_INTERFACE{
    .name = "IProbe", .guid = ProbeInterface::iid, .dual = true, .members = PROBE_MEMBERS};

// Shared by all probes in the process. It is a plain int, so probes must not be created and
// destroyed on several threads at once. A probe counts itself, so Live is at least 1 when read.
int live_probes = 0;

class Probe final : public DispatchObject<Probe, RefCounted<ProbeInterface>>, public ConnectionPointContainer {
public:
    // The constructor is private, so every probe starts out owned by a Ref.
    static Ref<Probe> create() { return Ref<Probe>(new Probe); }

    // Both bases hand out references, and these overrides send them to one count: a reference
    // taken through either pointer keeps the whole probe alive.
    std::uint32_t AddRef() override { return RefCounted::AddRef(); }
    std::uint32_t Release() override { return RefCounted::Release(); }

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDispatch || iid == ProbeInterface::iid) {
            AddRef();
            *out = static_cast<Dispatch*>(this);
            return S_OK;
        }
        // The second base sits at another address inside the object, so the cast must happen
        // before the pointer becomes void*; a caller could not adjust it afterwards.
        if (iid == ConnectionPointContainer::iid) {
            AddRef();
            *out = static_cast<ConnectionPointContainer*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT FindConnectionPoint(const Guid& iid, ConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (iid != EVENTS_IID) return hresult(0x80040200);  // CONNECT_E_NOCONNECTION
        // Each request makes a new connection point, but all work on the same `sinks_`, so a sink
        // connected through one is reached by every later event.
        auto* p = new SinkListConnectionPoint(static_cast<ConnectionPointContainer&>(*this), sinks_, iid);
        // This reference belongs to the caller, who has to release it.
        p->AddRef();
        *point = p;
        return S_OK;
    }

    static const InterfaceInfo& type_info() { return PROBE_INTERFACE; }
    // Defined further down, after the templates that build the entries.
    static std::span<const MemberBinding<Probe>> bindings();

    // Slot 0 is left empty so that an identifier serves as the index without an offset.
    Variant values[9];  // by member identifier 1..8
    SinkList sinks_;

private:
    // Each slot starts with a value of its declared type, so a read before the first assignment
    // already has the right type. Slot 8, the Variant, starts empty.
    Probe() {
        ++live_probes;
        values[1] = Variant(false);
        values[2] = Variant::date(0);
        values[3] = Variant(std::int16_t{0});
        values[4] = Variant(std::int32_t{0});
        values[5] = Variant(0.0f);
        values[6] = Variant(0.0);
        values[7] = Variant("");
    }
    // Private, so that only the reference count can end a probe; the friend declaration lets
    // RefCounted reach it.
    ~Probe() override { --live_probes; }
    friend class RefCounted<ProbeInterface>;
};

// The identifier is a template argument, hence a constant inside the lambda, which therefore needs
// no capture.
template <DISPID id>
constexpr MemberBinding<Probe> property_get{id, GET, [](Probe& p, Arguments&, Variant& r) { r = p.values[id]; }};
template <DISPID id>
constexpr MemberBinding<Probe> property_let{id, LET, [](Probe& p, Arguments& a, Variant&) { p.values[id] = a[0]; }};

std::span<const MemberBinding<Probe>> Probe::bindings() {
    // Static because the returned span only points at the table and would dangle over a local one.
    static const MemberBinding<Probe> table[] = {
        property_get<1>, property_let<1>, property_get<2>, property_let<2>, property_get<3>, property_let<3>,
        property_get<4>, property_let<4>, property_get<5>, property_let<5>, property_get<6>, property_let<6>,
        property_get<7>, property_let<7>, property_get<8>, property_let<8>,
        {9, METHOD,
         [](Probe&, Arguments& a, Variant& r) {
             // Writing the three numbers out in order shows a test which value arrived in which
             // position.
             r = Variant(std::to_string(a[0].i4()) + " " + std::to_string(a[1].i4()) + " " +
                         std::to_string(a[2].i4()));
         }},
        {10, METHOD, [](Probe&, Arguments& a, Variant&) { throw Error(a[0].i4(), a[1].string(), a[2].string()); }},
        {11, METHOD, [](Probe&, Arguments& a, Variant& r) { r = get_property(a[0], a[1].string()); }},
        {12, METHOD, [](Probe&, Arguments& a, Variant&) { put_property(a[0], a[1].string(), a[2]); }},
        {13, METHOD, [](Probe&, Arguments&, Variant& r) { r = Variant(Probe::create()); }},
        {14, METHOD,
         [](Probe& p, Arguments& a, Variant& r) {
             // A local copy gives the sinks something to write to. The event passes it by
             // reference, and the result returns whatever they left in it: a sink that replaces 1
             // with 2 makes the call return 2.
             Variant position = a[0];
             Variant argument = Variant::by_ref(position);
             p.sinks_.fire(1, std::span(&argument, 1));
             r = position;
         }},
        {15, METHOD, [](Probe& p, Arguments&, Variant&) { p.sinks_.fire(2); }},
        {16, METHOD, [](Probe& p, Arguments&, Variant&) { p.sinks_.fire(3); }},
        {17, GET, [](Probe&, Arguments&, Variant& r) { r = Variant(std::int32_t{live_probes}); }},
        {18, GET,
         [](Probe& p, Arguments&, Variant& r) { r = Variant(static_cast<std::int32_t>(p.sinks_.size())); }},
    };
    return table;
}

// An object with no type information, answering as a script object does:
// Value is a property, Twice(x) a method that wants its argument.
class Untyped final : public RefCounted<Dispatch> {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The one interface it answers to is IDispatch, so no type information can be reached this
        // way.
        if (iid != IID_IDispatch) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        // The name comes with a length, which is used here instead of relying on a terminating
        // null.
        std::string n(name, length);
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which a plain char may hold.
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        *id = n == "value" ? 1 : n == "twice" ? 2 : DISPID_UNKNOWN;
        return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count, Variant* result) override {
        // Exceptions thrown inside, as by a failed conversion to a number, become result codes and
        // don't cross the interface.
        return catch_to_hresult([&]() -> HRESULT {
            if (id == 1 && (flags & DISPATCH_PROPERTYPUT)) {
                if (count != 1) return DISP_E_BADPARAMCOUNT;
                // target() follows a by-reference argument, so the value itself is stored and not
                // a link to the caller's variable.
                value_ = args[0].target();
                return S_OK;
            }
            // Anything but a put counts as a read, so the host's combined method-or-property call
            // works on Value too.
            if (id == 1) {
                if (count != 0) return DISP_E_BADPARAMCOUNT;
                if (result) *result = value_;
                return S_OK;
            }
            if (id == 2 && !(flags & DISPATCH_PROPERTYPUT)) {
                // A bare read of Twice brings no argument and gets DISP_E_BADPARAMCOUNT, from
                // which the host concludes that it is a method. The call Twice(4) then arrives
                // with one argument and gives 8.0.
                if (count != 1) return DISP_E_BADPARAMCOUNT;
                if (result) *result = Variant(args[0].to_r8() * 2);
                return S_OK;
            }
            return DISP_E_MEMBERNOTFOUND;
        });
    }

private:
    Variant value_;
};

template <class T>
HRESULT create(const Guid& iid, void** out) {
    Ref<Dispatch> object;
    // Probe needs its factory function because its constructor is private.
    if constexpr (std::is_same_v<T, Probe>) object = Probe::create();
    else object = Ref<Dispatch>(new Untyped);
    // QueryInterface takes the caller's reference before the local Ref lets go. If it refuses the
    // interface, the new object is destroyed on return.
    return object->QueryInterface(iid, out);
}

constexpr CoclassInfo PROBE_CLASS{
    "Probe", {0x7F0E4B31, 0x2D6C, 0x4E8A, {0x93, 0x1B, 0x5C, 0x44, 0x0A, 0xD2, 0x7E, 0x61}}, true, &PROBE_INTERFACE};
// The null in place of an interface description is what sets this class apart from Probe.
constexpr CoclassInfo UNTYPED_CLASS{
    "Untyped", {0x7F0E4B32, 0x2D6C, 0x4E8A, {0x93, 0x1B, 0x5C, 0x44, 0x0A, 0xD2, 0x7E, 0x61}}, true, nullptr};
constexpr TypeEntry ENTRIES[] = {
    {TypeEntry::Kind::Interface, &PROBE_INTERFACE},
    {TypeEntry::Kind::Coclass, nullptr, &PROBE_CLASS},
    {TypeEntry::Kind::Coclass, nullptr, &UNTYPED_CLASS},
};
constexpr LibraryInfo LIBRARY{
    "TrevanqoTest", {0x7F0E4B30, 0x2D6C, 0x4E8A, {0x93, 0x1B, 0x5C, 0x44, 0x0A, 0xD2, 0x7E, 0x61}},
    1, 0, 1033, "Test classes of the Trevanqo script host", "stdole", ENTRIES};
// Ties each ProgID to its class description and to the function that creates an instance.
constexpr ClassDescriptor CLASSES[] = {
    {"TrevanqoTest.Probe", &PROBE_CLASS, &create<Probe>},
    {"TrevanqoTest.Untyped", &UNTYPED_CLASS, &create<Untyped>},
};
const ProjectDescriptor PROJECT{&LIBRARY, CLASSES};

}  // namespace

extern "C" {
HRESULT DllRegisterServer() {
    // The function's own address identifies the library file it was loaded from, so the
    // registration names the right path wherever the file was built.
    return server_register(PROJECT, library_path_of(reinterpret_cast<const void*>(&DllRegisterServer)).c_str());
}
HRESULT DllUnregisterServer() { return server_unregister(PROJECT); }
HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    return server_get_class_object(PROJECT, clsid, iid, out);
}
// S_FALSE at all times keeps the library loaded, so the static tables and the count of probes stay
// valid for the life of the process.
HRESULT DllCanUnloadNow() { return S_FALSE; }
}
