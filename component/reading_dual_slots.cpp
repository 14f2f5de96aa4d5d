// The vtable of _GPS_Reading in trevanqo.dll: each slot calls the
// reading's typed C++ member directly, as an early-bound host (VBA with a
// reference, C++ from the declarations) expects of a dual interface: a get
// of Latitude is a load and a store, with no variant, no name lookup and
// no argument list between. The slots are found by member name and kind
// in the interface's description, so the order stays the description's.
// Late-bound calls reach the same functions through IDispatch::Invoke
// (dual_invoke.h), which converts the arguments first.
#include "reading/gps_reading.h"
#include "reading/reading_type_info.h"
// After the system's headers: the Windows headers' macros (S_OK) would
// rewrite their declarations.
#include "automation/win32/dual_interface.h"

#include <array>
#include <vector>

namespace trevanqo {
namespace {

using automation::MemberKind;
using com::DualFace;

// The cast is right only while typed holds the exact _GPS_Reading pointer that reading_of
// produces; a pointer to another base of the same object could have a different address.
_GPS_Reading& self(DualFace* face) { return *static_cast<_GPS_Reading*>(face->typed); }

// A member that may fail: its error as the runtime's error object, its
// number as the slot's result.
template <class Body>
::HRESULT guarded(Body&& body) {
    // The body returns nothing, so the lambda supplies 0 as the success code, and an exception
    // thrown inside comes out as a failing number instead of crossing into the host.
    const automation::HRESULT hr = automation::catch_to_hresult([&] {
        body();
        return automation::HRESULT{0};
    });
    if (!automation::failed(hr)) return S_OK;
    // Reported before returning, so that a host which sees the failing result can already fetch
    // the error's details.
    com::report_error(hr, com::guid_of(_GPS_Reading::iid), nullptr);
    return hr;
}

// VARIANT_TRUE is -1, not 1. A plain bool would store 1, and VBA's bitwise Not would turn that
// into -2, which still counts as true.
VARIANT_BOOL boolean(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
// Called inside the guarded bodies below, so an argument that cannot be converted becomes a
// failing result like any error of the member itself.
Variant value_of(const VARIANT* v) { return com::from_com(*v); }

// Runs outside guarded, so it suits only members that do not throw; one that can fail needs a
// function of its own, as get_XML has.
#define TREVANQO_GET(NAME, TYPE, CONVERT)                                                  \
    ::HRESULT STDMETHODCALLTYPE get_##NAME(DualFace* face, TYPE* out) {                    \
        if (!out) return E_POINTER;                                                        \
        *out = CONVERT(self(face).NAME());                                                 \
        return S_OK;                                                                       \
    }
// The new value arrives by pointer and is checked for null before it is read, so a put with a null
// pointer leaves the reading unchanged.
#define TREVANQO_PUT(NAME, TYPE, CONVERT)                                                  \
    ::HRESULT STDMETHODCALLTYPE put_##NAME(DualFace* face, TYPE* value) {                  \
        if (!value) return E_POINTER;                                                      \
        self(face).NAME(CONVERT(*value));                                                  \
        return S_OK;                                                                       \
    }
#define TREVANQO_SAME(x) (x)
// Any nonzero value counts as true, so a C++ caller that passes 1 is understood as well as one
// that passes VARIANT_TRUE.
#define TREVANQO_IS_TRUE(x) ((x) != VARIANT_FALSE)

// The first line expands to get_Id, which stores self(face).Id() in a LONG. Id has no put. Locked
// is the only property that needs a real conversion in each direction.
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
    // The result is set to null before the work starts, so after a failure the host holds a null
    // string that it can free, not an uninitialised pointer. On success the host owns the BSTR, by
    // the usual COM rule for returned strings.
    if (!out) return E_POINTER;
    *out = nullptr;
    return guarded([&] { *out = com::bstr_of(self(face).XML()); });
}

::HRESULT STDMETHODCALLTYPE Bearing_To(DualFace* face, VARIANT* A, FLOAT* out) {
    // Null pointers are refused before guarded is entered, so E_POINTER comes back without an
    // error object. This holds for the methods below too.
    if (!A || !out) return E_POINTER;
    // The store happens last: if the conversion or the calculation throws, the caller's variable
    // keeps its old value.
    return guarded([&] { *out = self(face).Bearing_To(value_of(A)); });
}
::HRESULT STDMETHODCALLTYPE Distance_To(DualFace* face, VARIANT* A, LONG* theMetric, FLOAT* out) {
    if (!A || !theMetric || !out) return E_POINTER;
    return guarded([&] { *out = self(face).Distance_To(value_of(A), static_cast<Distance_Metric_Enum>(*theMetric)); });
}
::HRESULT STDMETHODCALLTYPE Relative_Velocity(DualFace* face, VARIANT* A, FLOAT* Speed, FLOAT* Direction) {
    if (!A || !Speed || !Direction) return E_POINTER;
    // Both results are passed on by reference, so the member writes straight into the caller's
    // variables.
    return guarded([&] { self(face).Relative_Velocity(value_of(A), *Speed, *Direction); });
}
::HRESULT STDMETHODCALLTYPE Relative_Motion_Components(DualFace* face, VARIANT* A, FLOAT* Latitude_Rate,
                                                       FLOAT* Longitude_Rate) {
    if (!A || !Latitude_Rate || !Longitude_Rate) return E_POINTER;
    return guarded([&] { self(face).Relative_Motion_Components(value_of(A), *Latitude_Rate, *Longitude_Rate); });
}
::HRESULT STDMETHODCALLTYPE ETE(DualFace* face, VARIANT* A, LONG* aTimeMetric, LONG* aDistanceMetric, LONG* out) {
    // Both metrics are plain LONG pointers here, so the compiler would not notice if they were
    // exchanged; the time metric comes first.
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
        // SysStringLen counts 16-bit units, so "$GPRMC" gives 6, and it gives 0 for a null BSTR,
        // which stands for an empty string. Passing the length also keeps any embedded null
        // characters.
        const std::string text = com::utf8_of(*theString, static_cast<int>(SysStringLen(*theString)));
        *out = boolean(self(face).Load_from_NMEA(text));
    });
}

struct Slot {
    const char* name;
    MemberKind kind;
    const void* function;
};

// Each slot function has its own signature, so the template accepts them all and reduces them to
// the one pointer type the table stores. The signature is lost here: nothing later checks that a
// function fits its slot.
template <class F>
const void* address(F* f) {
    return reinterpret_cast<const void*>(f);
}

// Gives null when the object is not a reading. The conversion to _GPS_Reading* must come before
// the one to void*, because self casts back to exactly that type.
void* reading_of(automation::Dispatch* inner) { return dynamic_cast<_GPS_Reading*>(inner); }

// Installs the typed vtable when the server module loads.
struct Install {
    Install() {
        // The order of these rows does not matter, and the array may be local because only the
        // function addresses are copied out of it.
        const Slot slots[] = {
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
        const automation::InterfaceInfo& info = gps_reading_interface_info();
        // Static because the registration below receives a pointer to its elements, which must
        // outlive this constructor. It starts out all null, so a described member without a row
        // above keeps a null entry.
        static std::vector<const void*> table(info.members.size(), nullptr);
        // Name and kind must both match: "Latitude" occurs twice, and its get and put go to
        // different positions. A new member of the interface therefore needs a row with exactly
        // the described name and kind.
        for (std::size_t i = 0; i < info.members.size(); ++i)
            for (const Slot& s : slots)
                if (info.members[i].name == s.name && info.members[i].kind == s.kind) table[i] = s.function;
        com::register_typed_vtable({&info, table.data(), table.size(), &reading_of});
    }
};
// Nothing reads this object; it exists for its constructor, and without it the typed vtable would
// never be registered.
const Install install;

}  // namespace
}  // namespace trevanqo
