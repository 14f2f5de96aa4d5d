/*
 * Creates readings, answers interface queries on them and recovers a reading from a variant.
 */
#include "reading/gps_reading.h"

namespace trevanqo {

using namespace automation;

Ref<GPS_Reading> GPS_Reading::create() { return Ref<GPS_Reading>(new GPS_Reading()); }

HRESULT GPS_Reading::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDispatch || iid == _GPS_Reading::iid || iid == GPS_Reading::clsid) {
        // The caller receives its own counted reference and must release it.
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

GPS_Reading* as_gps_reading(const Variant& v) noexcept {
    if (!v.is_object()) return nullptr;
    // A null object also gives null, so test the result before use.
    return dynamic_cast<GPS_Reading*>(v.object());
}

}  // namespace trevanqo
