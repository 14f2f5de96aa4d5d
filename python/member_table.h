// What a proxy knows about the members of the object behind it.
//
// A name is looked up once through the object's GetIDsOfNames, and its
// dispatch identifier kept. Objects with type information share one table
// per interface, so every reading proxy reuses the identifiers the first
// one found; an object without type information has a table of its own.
// From the type information the table also knows whether a name is a
// property (its value is the attribute) or a method (the attribute is a
// callable), the declared parameter types, and which by-reference
// parameters are outputs that a call returns as a tuple.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/dispatch.h"
#include "automation/type_info.h"

namespace trevanqo::python {

using automation::Ref;

struct Member {
    automation::DISPID id = automation::DISPID_UNKNOWN;
    // From the type information; all null for an object without it.
    const automation::MemberInfo* get = nullptr;
    const automation::MemberInfo* put = nullptr;
    const automation::MemberInfo* method = nullptr;
    // Parameter positions of the by-reference outputs a call returns.
    std::vector<std::size_t> outputs;

    bool described() const { return get || put || method; }
    // A property whose value is read on attribute access.
    bool is_plain_property() const;
};

class MemberTable {
public:
    // The table for `object`'s interface (shared), or a table of its own.
    static std::shared_ptr<MemberTable> of(automation::Dispatch& object);

    const automation::InterfaceInfo* info() const { return info_; }
    // The member called `name` (any case, as the object matches it).
    // Throws automation::Error (0x800A01B6) when the object has none.
    const Member& find(automation::Dispatch& object, const std::string& name);

private:
    explicit MemberTable(const automation::InterfaceInfo* info) : info_(info) {}
    Member describe(automation::DISPID id) const;

    const automation::InterfaceInfo* info_;
    // Nodes stay where they are, so a Member& outlives later insertions.
    std::unordered_map<std::string, Member> members_;
};

}  // namespace trevanqo::python
