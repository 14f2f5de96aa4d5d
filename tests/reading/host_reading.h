// HostReading: a reading-like object of a host's own, not a GPS_Reading.
//
// It has whatever properties a test gives it, each holding a variant, and
// logs every get and put by name ("get Latitude", "put GMT"), so a test can
// assert the whole sequence of late-bound accesses an operation makes. A
// property may hand out a sequence of values (one per get, the last one
// repeating), and may refuse puts, as a read-only property of a host does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/ref.h"

namespace trevanqo::testing {

using automation::Variant;

class HostReading final : public automation::RefCounted<automation::Dispatch> {
public:
    static automation::Ref<HostReading> create() { return automation::Ref<HostReading>(new HostReading()); }
    // A host object with all six properties of a reading.
    static automation::Ref<HostReading> with_reading(double latitude, double longitude, double speed = 0,
                                                     double direction = 0);

    // Adds or replaces a property; `values` are handed out one per get.
    HostReading& set(const std::string& name, std::vector<Variant> values);
    HostReading& set(const std::string& name, Variant value) { return set(name, std::vector<Variant>{value}); }
    HostReading& remove(const std::string& name);
    HostReading& read_only(const std::string& name);

    // The current value of a property (after puts).
    const Variant& value(const std::string& name) const;
    bool has(const std::string& name) const { return properties_.count(name) != 0; }

    std::vector<std::string> log;  // "get NAME" / "put NAME"
    std::vector<Variant> put_values;  // the variants received by puts, in order

    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
    automation::HRESULT GetIDsOfNames(const char* name, std::size_t length, automation::DISPID* id) override;
    automation::HRESULT Invoke(automation::DISPID id, std::uint16_t flags, Variant* args, std::size_t count,
                               Variant* result) override;

private:
    HostReading() = default;
    struct Property {
        std::string name;
        std::vector<Variant> values;
        std::size_t next = 0;
        bool read_only = false;
    };
    std::map<std::string, Property> properties_;  // keyed by lower-case name
    std::vector<std::string> ids_;                // DISPID - 1 -> key
};

}  // namespace trevanqo::testing
