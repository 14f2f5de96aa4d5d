// GPS_Events: a typed sink of the component's events for C++ hosts.
//
// Derive from it, override the events you want, and connect it with
// GPS::Advise. Each handler runs inside the notification that raised the
// event, on the receiver's thread, and may call back into the component.
// NewReading's Position is the live reading itself, by reference: storing
// another reading into it replaces the live one.
#pragma once

#include "../automation/requires_cxx20.h"

#include "../automation/dispatch.h"
#include "../reading/gps_reading.h"
#include "../automation/export.h"

namespace trevanqo {

class TREVANQO_API GPS_Events : public automation::RefCounted<automation::Dispatch> {
public:
    virtual void NewReading(Ref<GPS_Reading>& /*Position*/) {}
    virtual void Unlocked() {}
    virtual void NoData() {}

    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
    automation::HRESULT GetIDsOfNames(const char* name, std::size_t length, automation::DISPID* id) override;
    automation::HRESULT Invoke(automation::DISPID id, std::uint16_t flags, Variant* args, std::size_t count,
                               Variant* result) override;
};

}  // namespace trevanqo
