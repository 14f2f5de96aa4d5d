/*
 * Turns the late-bound event calls of a GPS into the virtual handlers a C++ host overrides.
 * QueryInterface answers for the event interface, GetIDsOfNames looks names up in its type
 * information, and Invoke picks the handler by identifier. A handler's replacement for the reading
 * travels back through the argument variant.
 */
#include "component/gps_events.h"

#include "automation/error.h"
#include "component/gps.h"
#include "component/gps_type_info.h"

namespace trevanqo {

using namespace automation;

HRESULT GPS_Events::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDispatch || iid == GPS::events_iid) {
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT GPS_Events::GetIDsOfNames(const char* name, std::size_t length, DISPID* id) {
    return find_member_id(gps_events_interface(), std::string_view(name, length), id);
}

HRESULT GPS_Events::Invoke(DISPID id, std::uint16_t, Variant* args, std::size_t count, Variant*) {
    return catch_to_hresult([&]() -> HRESULT {
        switch (id) {
            case GPS::NewReading_Event: {
                if (count != 1) return DISP_E_BADPARAMCOUNT;
                GPS_Reading* live = as_gps_reading(args[0]);
                Ref<GPS_Reading> position(live);
                NewReading(position);
                // Written back only when the handler stored a different pointer; a Ref it emptied
                // goes back as Nothing, not as a variant holding a null reading.
                if (position.get() != live) args[0].assign(position ? Variant(position) : Variant::nothing());
                return S_OK;
            }
            case GPS::Unlocked_Event: Unlocked(); return S_OK;
            case GPS::NoData_Event: NoData(); return S_OK;
            default: return DISP_E_MEMBERNOTFOUND;
        }
    });
}

}  // namespace trevanqo
