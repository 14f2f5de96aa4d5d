#include "automation/dispatch_object.h"

#include <algorithm>

#include "automation/ascii.h"

namespace trevanqo::automation {

void Arguments::set_output(std::size_t i, Variant value) {
    if (i < count && originals_[i] && originals_[i]->is_by_ref()) originals_[i]->assign(std::move(value));
}

HRESULT find_member_id(const InterfaceInfo& info, std::string_view name, DISPID* id) {
    if (!id) return E_POINTER;
    for (const MemberInfo& m : info.members) {
        if (iequals(m.name, name)) {
            *id = m.id;
            return S_OK;
        }
    }
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT convert_argument(const Variant& value, const TypeRef& type, Variant& out) {
    try {
        switch (type.kind) {
            case TypeKind::Variant: out = Variant(value.target()); return S_OK;
            case TypeKind::Integer: out = Variant(value.to_i2()); return S_OK;
            case TypeKind::Long:
            case TypeKind::Enum: out = Variant(value.to_i4()); return S_OK;
            case TypeKind::Single: out = Variant(value.to_r4()); return S_OK;
            case TypeKind::Double: out = Variant(value.to_r8()); return S_OK;
            case TypeKind::Date: out = Variant::date(value.to_date()); return S_OK;
            case TypeKind::String: out = Variant(value.to_string()); return S_OK;
            case TypeKind::Boolean: out = Variant(value.to_bool()); return S_OK;
            case TypeKind::Interface:
                if (value.is_object()) out = Variant(value.target());
                else if (value.is_empty()) out = Variant::nothing();
                else return DISP_E_TYPEMISMATCH;
                return S_OK;
            case TypeKind::Void: break;
        }
        return DISP_E_TYPEMISMATCH;
    } catch (const Error& e) {
        return e.number() == E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
}

DispatchIndex::DispatchIndex(const InterfaceInfo& info, std::span<const Binding> bindings) {
    auto entry_for = [this](DISPID id) -> Entry& {
        for (Entry& e : entries_)
            if (e.id == id) return e;
        return entries_.emplace_back(Entry{id, {nullptr, nullptr, nullptr}, {-1, -1, -1}});
    };
    for (const MemberInfo& m : info.members) {
        Entry& e = entry_for(m.id);
        const int kind = static_cast<int>(m.kind);
        if (!e.member[kind]) e.member[kind] = &m;  // the first of a name, as a search in order finds
    }
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        Entry& e = entry_for(bindings[i].id);
        const int kind = static_cast<int>(bindings[i].kind);
        if (e.binding[kind] < 0) e.binding[kind] = static_cast<std::int16_t>(i);
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

HRESULT prepare_arguments(const MemberInfo& member, Variant* args, std::size_t count, Arguments& out) {
    std::size_t required = 0;
    for (const ParamInfo& p : member.params)
        if (!p.optional) ++required;
    if (count < required || count > member.params.size() || member.params.size() > Arguments::MAX)
        return DISP_E_BADPARAMCOUNT;
    if (count > 0 && !args) return E_POINTER;

    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const ParamInfo& p = member.params[i];
        if (i >= count) {
            out.push(Variant(p.default_value), nullptr);
            continue;
        }
        Variant converted;
        HRESULT hr = convert_argument(args[i], p.type, converted);
        if (failed(hr)) return hr;
        out.push(std::move(converted), &args[i]);
    }
    return S_OK;
}

}  // namespace trevanqo::automation
