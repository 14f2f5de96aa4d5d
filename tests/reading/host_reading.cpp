/*
 * Serves a set of named variants through the dispatch calls, so that code under test can reach
 * them only by name. A caller turns a name into an id with GetIDsOfNames and hands the id to
 * Invoke, which looks up the key in ids_ and then the property in properties_. ids_ only grows, so
 * a name keeps its id when its property is replaced, or removed and set again; while it is
 * removed, both calls report it as unknown.
 */
#include "host_reading.h"

#include <algorithm>
#include <cctype>

#include "automation/error.h"

namespace trevanqo::testing {

using namespace automation;

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    // The parameter is an unsigned char because tolower is undefined for a negative char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}
}  // namespace

Ref<HostReading> HostReading::with_reading(double latitude, double longitude, double speed, double direction) {
    Ref<HostReading> host = create();
    host->set("Latitude", Variant(latitude))
        .set("Longitude", Variant(longitude))
        .set("Speed", Variant(speed))
        .set("Direction", Variant(direction))
        .set("GMT", Variant::date(37622.0))
        .set("Locked", Variant(false));
    return host;
}

// Replaces the whole property, so its sequence starts over and read_only is cleared. Pass at least
// one value, since the reads compute values.size() - 1.
HostReading& HostReading::set(const std::string& name, std::vector<Variant> values) {
    std::string key = lower(name);
    if (std::find(ids_.begin(), ids_.end(), key) == ids_.end()) ids_.push_back(key);
    properties_[key] = Property{name, std::move(values)};
    return *this;
}

HostReading& HostReading::remove(const std::string& name) {
    properties_.erase(lower(name));
    return *this;
}

HostReading& HostReading::read_only(const std::string& name) {
    properties_.at(lower(name)).read_only = true;
    return *this;
}

const Variant& HostReading::value(const std::string& name) const {
    const Property& p = properties_.at(lower(name));
    return p.values[std::min(p.next, p.values.size() - 1)];
}

HRESULT HostReading::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    // IDispatch is the one interface answered, so a caller asking for _GPS_Reading is turned away
    // and has to go by name.
    if (iid == IID_IDispatch) {
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT HostReading::GetIDsOfNames(const char* name, std::size_t length, DISPID* id) {
    const std::string key = lower(std::string_view(name, length));
    if (properties_.count(key)) {
        *id = static_cast<DISPID>(std::find(ids_.begin(), ids_.end(), key) - ids_.begin()) + 1;
        return S_OK;
    }
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT HostReading::Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count, Variant* result) {
    clear_error_info();
    if (id < 1 || static_cast<std::size_t>(id) > ids_.size()) return DISP_E_MEMBERNOTFOUND;
    auto it = properties_.find(ids_[id - 1]);
    if (it == properties_.end()) return DISP_E_MEMBERNOTFOUND;
    Property& p = it->second;
    if (flags & DISPATCH_PROPERTYPUT) {
        log.push_back("put " + p.name);
        // The refusal comes after the log entry, so a refused put can still be seen by a test.
        if (p.read_only || count != 1) return DISP_E_MEMBERNOTFOUND;
        put_values.push_back(args[0].target());
        p.values = {args[0].target()};
        p.next = 0;
        return S_OK;
    }
    log.push_back("get " + p.name);
    if (count != 0) return DISP_E_BADPARAMCOUNT;
    const Variant& v = p.values[std::min(p.next, p.values.size() - 1)];
    // With the values 0.0 and 1e39, the first get returns 0.0 and moves next to 1; later gets stay
    // there and return 1e39.
    if (p.next + 1 < p.values.size()) ++p.next;
    if (result) *result = v;
    return S_OK;
}

}  // namespace trevanqo::testing
