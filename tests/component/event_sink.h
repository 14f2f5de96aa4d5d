// A sink of the component's events for tests: a dispatch object that
// records each Invoke it receives and can run a callback inside it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/ref.h"

namespace trevanqo::testing {

class RecordingSink final : public automation::RefCounted<automation::Dispatch> {
public:
    std::vector<automation::DISPID> received;
    std::vector<automation::Dispatch*> positions;  // NewReading's argument, by identity
    // Runs inside the event, with the arguments as passed.
    std::function<void(automation::DISPID, automation::Variant*, std::size_t)> during;
    automation::HRESULT result = automation::S_OK;  // what the sink answers

    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override {
        if (iid == automation::IID_IDispatch) {
            AddRef();
            *out = static_cast<automation::Dispatch*>(this);
            return automation::S_OK;
        }
        *out = nullptr;
        return automation::E_NOINTERFACE;
    }
    automation::HRESULT GetIDsOfNames(const char*, std::size_t, automation::DISPID* id) override {
        *id = automation::DISPID_UNKNOWN;
        return automation::DISP_E_UNKNOWNNAME;
    }
    automation::HRESULT Invoke(automation::DISPID id, std::uint16_t, automation::Variant* args, std::size_t count,
                               automation::Variant*) override {
        automation::Ref<RecordingSink> keep(this);
        received.push_back(id);
        if (id == 1 && count == 1 && args[0].is_object()) positions.push_back(args[0].object());
        if (during) during(id, args, count);
        return result;
    }
};

}  // namespace trevanqo::testing
