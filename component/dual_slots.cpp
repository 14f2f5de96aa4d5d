// The vtables of _GPS_Reading and _GPS in trevanqo.dll: each slot calls
// the object's typed C++ member directly, as an early-bound host (VBA with
// a reference, C++ from the declarations) expects of a dual interface: a
// get of Latitude is a load and a store, with no variant, no name lookup
// and no argument list between. The slots are found by member name and kind
// in the interface's description, so the order stays the description's.
// Late-bound calls reach the same functions through IDispatch::Invoke
// (dual_invoke.h), which converts the arguments first.
#include "component/gps.h"
#include "component/gps_type_info.h"
#include "reading/gps_reading.h"
#include "reading/reading_type_info.h"
// After the system's headers: the Windows headers' macros (S_OK) would
// rewrite their declarations.
#include "automation/win32/dual_interface.h"

#include <utility>
#include <vector>

namespace trevanqo {
namespace {

using automation::MemberKind;
using com::DualFace;

// The cast is unchecked: typed must be the very _GPS_Reading pointer that reading_of produced, so
// this serves only slots in the table installed with reading_of.
_GPS_Reading& self(DualFace* face) { return *static_cast<_GPS_Reading*>(face->typed); }
_GPS& gps(DualFace* face) { return *static_cast<_GPS*>(face->typed); }

// A member that may fail: its error as the runtime's error object for the
// interface, its number as the slot's result.
template <class Body>
::HRESULT guarded(Body&& body, const automation::Guid& iid = _GPS_Reading::iid) {
    // An exception from body stops here and becomes a result code, as none may cross a COM call
    // into the host. A body that finishes gives 0.
    const automation::HRESULT hr = automation::catch_to_hresult([&] {
        body();
        return automation::HRESULT{0};
    });
    if (!automation::failed(hr)) return S_OK;
    // The error is reported for one interface, so iid must be that of the interface whose slot
    // failed; the default fits _GPS_Reading, and on_gps passes the other.
    com::report_error(hr, com::guid_of(iid), nullptr);
    return hr;
}

// VARIANT_TRUE is -1, so a C++ true, which converts to 1, cannot be stored as it is.
VARIANT_BOOL boolean(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
Variant value_of(const VARIANT* v) { return com::from_com(*v); }

// Defines get_NAME for a slot table. The call is not wrapped in guarded, so a getter used with it
// must not throw: nothing here would turn the exception into a result code.
#define TREVANQO_GET(NAME, TYPE, CONVERT)                                                  \
    ::HRESULT STDMETHODCALLTYPE get_##NAME(DualFace* face, TYPE* out) {                    \
        if (!out) return E_POINTER;                                                        \
        *out = CONVERT(self(face).NAME());                                                 \
        return S_OK;                                                                       \
    }
// The new value comes by pointer, so null is refused before it is read. Like the getter, the
// setter runs without guarded.
#define TREVANQO_PUT(NAME, TYPE, CONVERT)                                                  \
    ::HRESULT STDMETHODCALLTYPE put_##NAME(DualFace* face, TYPE* value) {                  \
        if (!value) return E_POINTER;                                                      \
        self(face).NAME(CONVERT(*value));                                                  \
        return S_OK;                                                                       \
    }
#define TREVANQO_SAME(x) (x)
// Compares with VARIANT_FALSE, not VARIANT_TRUE, so a host that passes 1 instead of -1 still means
// true.
#define TREVANQO_IS_TRUE(x) ((x) != VARIANT_FALSE)

// This line yields get_Id, which stores self(face).Id() in a LONG. A read-write member needs both
// a GET and a PUT line, and a row for each in Install.
TREVANQO_GET(Id, LONG, TREVANQO_SAME)
TREVANQO_GET(Latitude, FLOAT, TREVANQO_SAME)
TREVANQO_PUT(Latitude, FLOAT, TREVANQO_SAME)
TREVANQO_GET(Longitude, FLOAT, TREVANQO_SAME)
TREVANQO_PUT(Longitude, FLOAT, TREVANQO_SAME)
TREVANQO_GET(Speed, FLOAT, TREVANQO_SAME)
TREVANQO_PUT(Speed, FLOAT, TREVANQO_SAME)
TREVANQO_GET(Direction, FLOAT, TREVANQO_SAME)
TREVANQO_PUT(Direction, FLOAT, TREVANQO_SAME)
TREVANQO_GET(GMT, DATE, TREVANQO_SAME)
TREVANQO_PUT(GMT, DATE, TREVANQO_SAME)
TREVANQO_GET(Locked, VARIANT_BOOL, boolean)
TREVANQO_PUT(Locked, VARIANT_BOOL, TREVANQO_IS_TRUE)

::HRESULT STDMETHODCALLTYPE get_XML(DualFace* face, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Already null at this point, out stays null if building the text fails. On success the BSTR
    // belongs to the caller, who frees it with SysFreeString.
    return guarded([&] { *out = com::bstr_of(self(face).XML()); });
}

::HRESULT STDMETHODCALLTYPE Bearing_To(DualFace* face, VARIANT* A, FLOAT* out) {
    if (!A || !out) return E_POINTER;
    // value_of runs inside the guard, so an argument that fails to convert ends as a result code
    // too, and out is then left unwritten.
    return guarded([&] { *out = self(face).Bearing_To(value_of(A)); });
}
::HRESULT STDMETHODCALLTYPE Distance_To(DualFace* face, VARIANT* A, LONG* theMetric, FLOAT* out) {
    if (!A || !theMetric || !out) return E_POINTER;
    return guarded([&] { *out = self(face).Distance_To(value_of(A), static_cast<Distance_Metric_Enum>(*theMetric)); });
}
::HRESULT STDMETHODCALLTYPE Relative_Velocity(DualFace* face, VARIANT* A, FLOAT* Speed, FLOAT* Direction) {
    if (!A || !Speed || !Direction) return E_POINTER;
    // Speed and Direction bind to the host's own variables, so the member writes both results
    // there directly; forming these references is why null is refused above.
    return guarded([&] { self(face).Relative_Velocity(value_of(A), *Speed, *Direction); });
}
::HRESULT STDMETHODCALLTYPE Relative_Motion_Components(DualFace* face, VARIANT* A, FLOAT* Latitude_Rate,
                                                       FLOAT* Longitude_Rate) {
    if (!A || !Latitude_Rate || !Longitude_Rate) return E_POINTER;
    return guarded([&] { self(face).Relative_Motion_Components(value_of(A), *Latitude_Rate, *Longitude_Rate); });
}
::HRESULT STDMETHODCALLTYPE ETE(DualFace* face, VARIANT* A, LONG* aTimeMetric, LONG* aDistanceMetric, LONG* out) {
    if (!A || !aTimeMetric || !aDistanceMetric || !out) return E_POINTER;
    return guarded([&] {
        *out = self(face).ETE(value_of(A), static_cast<Time_Metric_Enum>(*aTimeMetric),
                              static_cast<Distance_Metric_Enum>(*aDistanceMetric));
    });
}
::HRESULT STDMETHODCALLTYPE VMG(DualFace* face, VARIANT* A, FLOAT* out) {
    if (!A || !out) return E_POINTER;
    return guarded([&] { *out = self(face).VMG(value_of(A)); });
}
::HRESULT STDMETHODCALLTYPE Copy_To(DualFace* face, VARIANT* Destination) {
    if (!Destination) return E_POINTER;
    return guarded([&] { self(face).Copy_To(value_of(Destination)); });
}
::HRESULT STDMETHODCALLTYPE Equals(DualFace* face, VARIANT* other_reading, VARIANT_BOOL* out) {
    if (!other_reading || !out) return E_POINTER;
    return guarded([&] { *out = boolean(self(face).Equals(value_of(other_reading))); });
}
::HRESULT STDMETHODCALLTYPE Load_from_NMEA(DualFace* face, BSTR* theString, VARIANT_BOOL* out) {
    if (!theString || !out) return E_POINTER;
    return guarded([&] {
        // SysStringLen reads the stored length instead of searching for a terminator, so text
        // after an embedded NUL is counted, and a null BSTR has length 0.
        const std::string text = com::utf8_of(*theString, static_cast<int>(SysStringLen(*theString)));
        *out = boolean(self(face).Load_from_NMEA(text));
    });
}

// _GPS: the receiver's members; any of them may load the receiver, and
// the port's and window's may fail, so each is guarded.
template <class Body>
::HRESULT on_gps(Body&& body) {
    return guarded(std::forward<Body>(body), _GPS::iid);
}
BSTR text_of(const std::string& text) { return com::bstr_of(text); }
std::string text_from(BSTR text) { return com::utf8_of(text, static_cast<int>(SysStringLen(text))); }

// CONVERT runs inside the guard with the getter, so a failed text conversion is reported like a
// failed member and out keeps its old value.
#define TREVANQO_GPS_GET(NAME, TYPE, CONVERT)                                          \
    ::HRESULT STDMETHODCALLTYPE gps_get_##NAME(DualFace* face, TYPE* out) {            \
        if (!out) return E_POINTER;                                                    \
        return on_gps([&] { *out = CONVERT(gps(face).NAME()); });                      \
    }
// The setter's own checks reach the host as result codes: putting Mode 40000 passes the null test
// and the cast, then GPS::Mode throws an overflow because 40000 exceeds 32767, and on_gps returns
// that error's code.
#define TREVANQO_GPS_PUT(NAME, TYPE, CONVERT)                                          \
    ::HRESULT STDMETHODCALLTYPE gps_put_##NAME(DualFace* face, TYPE* value) {          \
        if (!value) return E_POINTER;                                                  \
        return on_gps([&] { gps(face).NAME(CONVERT(*value)); });                       \
    }
#define TREVANQO_GPS_CALL(NAME)                                                        \
    ::HRESULT STDMETHODCALLTYPE gps_##NAME(DualFace* face) {                           \
        return on_gps([&] { gps(face).NAME(); });                                      \
    }
#define TREVANQO_AS_LONG(x) static_cast<LONG>(x)
// GPS_MODE has a fixed 32-bit base type, so any LONG is a valid value for the cast; the 16-bit
// range is checked later, in GPS::Mode.
#define TREVANQO_AS_MODE(x) static_cast<GPS_MODE>(x)

TREVANQO_GPS_GET(Latitude, FLOAT, TREVANQO_SAME)
TREVANQO_GPS_GET(Longitude, FLOAT, TREVANQO_SAME)
TREVANQO_GPS_GET(GMT, DATE, TREVANQO_SAME)
TREVANQO_GPS_GET(Direction, FLOAT, TREVANQO_SAME)
TREVANQO_GPS_GET(Last_NMEA_Sentence, BSTR, text_of)
TREVANQO_GPS_GET(Speed, FLOAT, TREVANQO_SAME)
TREVANQO_GPS_GET(Locked, VARIANT_BOOL, boolean)
TREVANQO_GPS_GET(Mode, LONG, TREVANQO_AS_LONG)
TREVANQO_GPS_PUT(Mode, LONG, TREVANQO_AS_MODE)
TREVANQO_GPS_CALL(Enable)
TREVANQO_GPS_CALL(Disable)
TREVANQO_GPS_CALL(Show_GUI)
TREVANQO_GPS_CALL(Hide_GUI)
TREVANQO_GPS_PUT(Settings, BSTR, text_from)
TREVANQO_GPS_GET(Settings, BSTR, text_of)
TREVANQO_GPS_PUT(CommPort, SHORT, TREVANQO_SAME)
TREVANQO_GPS_GET(CommPort, SHORT, TREVANQO_SAME)
TREVANQO_GPS_GET(Accept_Any_Talker, VARIANT_BOOL, boolean)
TREVANQO_GPS_PUT(Accept_Any_Talker, VARIANT_BOOL, TREVANQO_IS_TRUE)
TREVANQO_GPS_GET(Last_Port_Error, BSTR, text_of)
TREVANQO_GPS_GET(Accept_Null_Fields, VARIANT_BOOL, boolean)
TREVANQO_GPS_PUT(Accept_Null_Fields, VARIANT_BOOL, TREVANQO_IS_TRUE)

// The copy of the live reading, handed out as its dual interface.
::HRESULT STDMETHODCALLTYPE gps_Current_Reading(DualFace* face, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Current_Reading returns a separate copy, so the host can keep or change it without touching
    // the live reading. If it throws, out stays null.
    return on_gps([&] {
        Ref<GPS_Reading> reading = gps(face).Current_Reading();
        IDispatch* object = com::com_object_of(reading.get());
        void* dual = nullptr;
        object->QueryInterface(com::guid_of(_GPS_Reading::iid), &dual);
        // Gives back the reference from com_object_of once the query has added the caller's own;
        // released earlier, the object could end before the query.
        object->Release();
        *out = static_cast<IDispatch*>(dual);
    });
}

// One row of a slot table. Name and kind form the key together, since Latitude, for example, has a
// get and a put under one name.
struct Slot {
    const char* name;
    MemberKind kind;
    const void* function;
};

// Functions of many signatures go through here into one pointer type. That drops the signature, so
// a mismatch with the interface's description would go unseen by the compiler.
template <class F>
const void* address(F* f) {
    return reinterpret_cast<const void*>(f);
}

// The result is null when inner is another kind of object. The cast must be to _GPS_Reading before
// it turns into a void pointer, because self() casts back to that type and its address may differ
// from inner's.
void* reading_of(automation::Dispatch* inner) { return dynamic_cast<_GPS_Reading*>(inner); }
void* gps_of(automation::Dispatch* inner) { return dynamic_cast<_GPS*>(inner); }

// The table of one interface's slots in its description's order.
template <std::size_t N>
void install(const automation::InterfaceInfo& info, const Slot (&slots)[N], std::vector<const void*>& table,
             void* (*typed_object)(automation::Dispatch*)) {
    // One entry per described member. A member without a matching row keeps null, and a row
    // without a matching member is ignored, so a misspelt name in a row raises no error here.
    table.assign(info.members.size(), nullptr);
    for (std::size_t i = 0; i < info.members.size(); ++i)
        for (const Slot& s : slots)
            if (info.members[i].name == s.name && info.members[i].kind == s.kind) table[i] = s.function;
    // The description and the table go in by address, so both must outlive this call: the caller
    // keeps its vector static, and resizing it later could move the data.
    com::register_typed_vtable({&info, table.data(), table.size(), typed_object});
}

// Installs the typed vtables when the server module loads.
struct Install {
    Install() {
        // Rows may stand in any order, as install places each by name and kind. This array can be
        // local because install copies the function pointers into the table.
        const Slot reading_slots[] = {
            {"Id", MemberKind::PropertyGet, address(&get_Id)},
            {"Bearing_To", MemberKind::Method, address(&Bearing_To)},
            {"Distance_To", MemberKind::Method, address(&Distance_To)},
            {"Relative_Velocity", MemberKind::Method, address(&Relative_Velocity)},
            {"Relative_Motion_Components", MemberKind::Method, address(&Relative_Motion_Components)},
            {"ETE", MemberKind::Method, address(&ETE)},
            {"VMG", MemberKind::Method, address(&VMG)},
            {"Copy_To", MemberKind::Method, address(&Copy_To)},
            {"Equals", MemberKind::Method, address(&Equals)},
            {"Latitude", MemberKind::PropertyGet, address(&get_Latitude)},
            {"Latitude", MemberKind::PropertyPut, address(&put_Latitude)},
            {"Longitude", MemberKind::PropertyGet, address(&get_Longitude)},
            {"Longitude", MemberKind::PropertyPut, address(&put_Longitude)},
            {"Speed", MemberKind::PropertyGet, address(&get_Speed)},
            {"Speed", MemberKind::PropertyPut, address(&put_Speed)},
            {"Direction", MemberKind::PropertyGet, address(&get_Direction)},
            {"Direction", MemberKind::PropertyPut, address(&put_Direction)},
            {"GMT", MemberKind::PropertyGet, address(&get_GMT)},
            {"GMT", MemberKind::PropertyPut, address(&put_GMT)},
            {"Locked", MemberKind::PropertyGet, address(&get_Locked)},
            {"Locked", MemberKind::PropertyPut, address(&put_Locked)},
            {"Load_from_NMEA", MemberKind::Method, address(&Load_from_NMEA)},
            {"XML", MemberKind::PropertyGet, address(&get_XML)},
        };
        static std::vector<const void*> reading_table;
        install(gps_reading_interface_info(), reading_slots, reading_table, &reading_of);
        // Rows here must name the gps_ functions: get_Latitude would also compile, but it casts
        // typed to _GPS_Reading and would treat a _GPS as one.
        const Slot gps_slots[] = {
            {"Latitude", MemberKind::PropertyGet, address(&gps_get_Latitude)},
            {"Longitude", MemberKind::PropertyGet, address(&gps_get_Longitude)},
            {"GMT", MemberKind::PropertyGet, address(&gps_get_GMT)},
            {"Direction", MemberKind::PropertyGet, address(&gps_get_Direction)},
            {"Last_NMEA_Sentence", MemberKind::PropertyGet, address(&gps_get_Last_NMEA_Sentence)},
            {"Speed", MemberKind::PropertyGet, address(&gps_get_Speed)},
            {"Locked", MemberKind::PropertyGet, address(&gps_get_Locked)},
            {"Mode", MemberKind::PropertyGet, address(&gps_get_Mode)},
            {"Mode", MemberKind::PropertyPut, address(&gps_put_Mode)},
            {"Current_Reading", MemberKind::Method, address(&gps_Current_Reading)},
            {"Enable", MemberKind::Method, address(&gps_Enable)},
            {"Disable", MemberKind::Method, address(&gps_Disable)},
            {"Show_GUI", MemberKind::Method, address(&gps_Show_GUI)},
            {"Hide_GUI", MemberKind::Method, address(&gps_Hide_GUI)},
            {"Settings", MemberKind::PropertyPut, address(&gps_put_Settings)},
            {"Settings", MemberKind::PropertyGet, address(&gps_get_Settings)},
            {"CommPort", MemberKind::PropertyPut, address(&gps_put_CommPort)},
            {"CommPort", MemberKind::PropertyGet, address(&gps_get_CommPort)},
            {"Accept_Any_Talker", MemberKind::PropertyGet, address(&gps_get_Accept_Any_Talker)},
            {"Accept_Any_Talker", MemberKind::PropertyPut, address(&gps_put_Accept_Any_Talker)},
            {"Last_Port_Error", MemberKind::PropertyGet, address(&gps_get_Last_Port_Error)},
            {"Accept_Null_Fields", MemberKind::PropertyGet, address(&gps_get_Accept_Null_Fields)},
            {"Accept_Null_Fields", MemberKind::PropertyPut, address(&gps_put_Accept_Null_Fields)},
        };
        static std::vector<const void*> gps_table;
        install(*gps_coclass().default_interface, gps_slots, gps_table, &gps_of);
    }
};
// Nothing refers to this object; its constructor does the work during the module's static
// initialisation, before a host can ask for an object.
const Install installed;

}  // namespace
}  // namespace trevanqo
