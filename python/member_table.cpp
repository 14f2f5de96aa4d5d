#include "member_table.h"

#include <array>
#include <map>
#include <string_view>

#include "automation/ascii.h"
#include "automation/late_bound.h"

namespace trevanqo::python {

using namespace automation;

namespace {

// The by-reference outputs of the reading's methods. Every parameter of the
// type library is declared by reference, so the declaration alone does not
// tell an output from an input; these two methods write the parameters
// named here and read nothing from them.
struct OutputParameters {
    std::string_view interface;
    std::string_view member;
    std::array<std::string_view, 2> names;
};
constexpr OutputParameters OUTPUTS[] = {
    {"_GPS_Reading", "Relative_Velocity", {"Speed", "Direction"}},
    {"_GPS_Reading", "Relative_Motion_Components", {"Latitude_Rate", "Longitude_Rate"}},
};

std::vector<std::size_t> outputs_of(const InterfaceInfo& info, const MemberInfo& method) {
    std::vector<std::size_t> positions;
    for (const OutputParameters& row : OUTPUTS) {
        if (row.interface != info.name || !iequals(row.member, method.name)) continue;
        for (std::string_view name : row.names)
            for (std::size_t i = 0; i < method.params.size(); ++i)
                if (method.params[i].by_ref && iequals(method.params[i].name, name)) positions.push_back(i);
    }
    return positions;
}

bool has_required_parameters(const MemberInfo& m) {
    for (const ParamInfo& p : m.params)
        if (!p.optional) return true;
    return false;
}

}  // namespace

bool Member::is_plain_property() const { return get && !has_required_parameters(*get); }

std::shared_ptr<MemberTable> MemberTable::of(Dispatch& object) {
    const InterfaceInfo* info = object.GetTypeInfo();
    if (!info) return std::shared_ptr<MemberTable>(new MemberTable(nullptr));
    // Interfaces are constant data of libraries that stay loaded, so their
    // addresses are stable keys for the life of the process.
    static std::map<const InterfaceInfo*, std::shared_ptr<MemberTable>> shared;
    auto& table = shared[info];
    if (!table) table.reset(new MemberTable(info));
    return table;
}

const Member& MemberTable::find(Dispatch& object, const std::string& name) {
    if (auto it = members_.find(name); it != members_.end()) return it->second;
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object.GetIDsOfNames(name.data(), name.size(), &id);
    if (failed(hr)) throw_invoke_error(hr);
    return members_.emplace(name, describe(id)).first->second;
}

Member MemberTable::describe(DISPID id) const {
    Member member;
    member.id = id;
    if (!info_) return member;
    for (const MemberInfo& m : info_->members) {
        if (m.id != id) continue;
        const MemberInfo** slot = m.kind == MemberKind::PropertyGet   ? &member.get
                                  : m.kind == MemberKind::PropertyPut ? &member.put
                                                                      : &member.method;
        if (!*slot) *slot = &m;
    }
    if (member.method) member.outputs = outputs_of(*info_, *member.method);
    return member;
}

}  // namespace trevanqo::python
