#include "automation/dispatch_object.h"

#include "automation/ascii.h"

namespace trevanqo::automation {

void Arguments::set_output(std::size_t i, Variant value) {
    if (i < count && originals[i] && originals[i]->is_by_ref()) originals[i]->assign(std::move(value));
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

namespace {

const MemberInfo* find_member(const InterfaceInfo& info, DISPID id, MemberKind kind) {
    for (const MemberInfo& m : info.members)
        if (m.id == id && m.kind == kind) return &m;
    return nullptr;
}

}  // namespace

HRESULT prepare_call(const InterfaceInfo& info, DISPID id, std::uint16_t flags, Variant* args,
                     std::size_t count, const MemberInfo** member, Arguments& out) {
    const MemberInfo* m = nullptr;
    if (flags & DISPATCH_PROPERTYPUT) {
        m = find_member(info, id, MemberKind::PropertyPut);
    } else {
        if (flags & DISPATCH_METHOD) m = find_member(info, id, MemberKind::Method);
        if (!m && (flags & DISPATCH_PROPERTYGET)) m = find_member(info, id, MemberKind::PropertyGet);
    }
    if (!m) return DISP_E_MEMBERNOTFOUND;

    std::size_t required = 0;
    for (const ParamInfo& p : m->params)
        if (!p.optional) ++required;
    if (count < required || count > m->params.size() || m->params.size() > Arguments::MAX)
        return DISP_E_BADPARAMCOUNT;
    if (count > 0 && !args) return E_POINTER;

    out.count = m->params.size();
    for (std::size_t i = 0; i < m->params.size(); ++i) {
        const ParamInfo& p = m->params[i];
        if (i >= count) {
            out.values[i] = Variant(p.default_value);
            out.originals[i] = nullptr;
            continue;
        }
        out.originals[i] = &args[i];
        HRESULT hr = convert_argument(args[i], p.type, out.values[i]);
        if (failed(hr)) return hr;
    }
    *member = m;
    return S_OK;
}

}  // namespace trevanqo::automation
