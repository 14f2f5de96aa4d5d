#include "automation/dispatch_object.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Constructs `value` converted to `type` at `place`; throws Error when it
// does not convert.
void convert_into(const Variant& value, const TypeRef& type, Variant* place) {
    switch (type.kind) {
        case TypeKind::Variant: std::construct_at(place, value.target()); return;
        case TypeKind::Integer: std::construct_at(place, value.to_i2()); return;
        case TypeKind::Long:
        case TypeKind::Enum: std::construct_at(place, value.to_i4()); return;
        case TypeKind::Single: std::construct_at(place, value.to_r4()); return;
        case TypeKind::Double: std::construct_at(place, value.to_r8()); return;
        case TypeKind::Date: std::construct_at(place, Variant::date(value.to_date())); return;
        case TypeKind::String: std::construct_at(place, value.to_string()); return;
        case TypeKind::Boolean: std::construct_at(place, value.to_bool()); return;
        case TypeKind::Interface:
            if (value.is_object()) std::construct_at(place, value.target());
            else if (value.is_empty()) std::construct_at(place, Variant::nothing());
            else throw Error::type_mismatch();
            return;
        case TypeKind::Void: break;
    }
    throw Error::type_mismatch();
}

// The dispatch layer's code for a conversion that failed with `e`.
HRESULT conversion_failure(const Error& e) { return e.number() == E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH; }

}  // namespace

HRESULT convert_argument(const Variant& value, const TypeRef& type, Variant& out) {
    try {
        alignas(Variant) unsigned char storage[sizeof(Variant)];
        Variant* converted = reinterpret_cast<Variant*>(storage);
        convert_into(value, type, converted);
        out = std::move(*converted);
        std::destroy_at(converted);
        return S_OK;
    } catch (const Error& e) {
        return conversion_failure(e);
    }
}

namespace {

// Names are hashed and compared eight bytes at a time. Setting bit 5 of
// each byte folds ASCII letters to lower case, so names that differ only
// in case meet in one slot (it folds some other bytes together too; the
// comparison tells those apart).
constexpr std::uint64_t FOLD = 0x2020202020202020u;

std::uint64_t chunk(const char* p, std::size_t n) noexcept {
    std::uint64_t w = 0;
    if (n == 8) std::memcpy(&w, p, 8);  // one load
    else std::memcpy(&w, p, n);
    return w;
}

std::uint32_t name_hash(std::string_view name) noexcept {
    std::uint64_t h = 0xCBF29CE484222325u ^ name.size();
    for (std::size_t i = 0; i < name.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, name.size() - i);
        h = (h ^ (chunk(name.data() + i, n) | FOLD)) * 0x100000001B3u;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// iequals, eight bytes at a time where the cases match, as they mostly do.
bool same_name(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, a.size() - i);
        if (chunk(a.data() + i, n) != chunk(b.data() + i, n) && !iequals(a.substr(i, n), b.substr(i, n)))
            return false;
    }
    return true;
}

}  // namespace

namespace {

// The type of variant that a parameter of `kind` takes as it is: its
// conversion would give an equal copy. CONVERT where a conversion has more
// to do (a Date's range, a Boolean's -1) or where every type is taken.
constexpr VarType exact_type(TypeKind kind) {
    switch (kind) {
        case TypeKind::Integer: return VarType::I2;
        case TypeKind::Long:
        case TypeKind::Enum: return VarType::I4;
        case TypeKind::Single: return VarType::R4;
        case TypeKind::Double: return VarType::R8;
        case TypeKind::String: return VarType::String;
        default: return DispatchIndex::CONVERT;
    }
}

}  // namespace

DispatchIndex::DispatchIndex(const InterfaceInfo& info, std::span<const Binding> bindings) : info_(info) {
    auto entry_for = [this](DISPID id) -> Entry& {
        for (Entry& e : entries_)
            if (e.id == id) return e;
        return entries_.emplace_back(Entry{id, {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}, {}, {}});
    };
    for (const MemberInfo& m : info.members) {
        Entry& e = entry_for(m.id);
        const int kind = static_cast<int>(m.kind);
        if (e.member[kind]) continue;  // the first of its kind, as a search in order finds
        e.member[kind] = &m;
        Parameters& p = e.parameters[kind];
        p.count = static_cast<std::uint8_t>(std::min<std::size_t>(m.params.size(), Arguments::MAX + 1));
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            p.required += !m.params[i].optional;
            if (i < Arguments::MAX)
                p.takes[i] = m.params[i].type.kind == TypeKind::Variant ? ANY : exact_type(m.params[i].type.kind);
        }
    }
    for (const Binding& b : bindings) {
        Entry& e = entry_for(b.id);
        const int kind = static_cast<int>(b.kind);
        if (!e.call[kind]) e.call[kind] = b.call;  // the first, as a search in order finds
    }

    for (Entry& e : entries_) {
        for (std::uint16_t flags = 0; flags < 8; ++flags) e.kind_for[flags] = static_cast<std::int8_t>(kind_for(e, flags));
        for (Parameters& p : e.parameters)
            if (p.count > Arguments::MAX) p.required = 0xFF;  // never called as given
    }

    // At most half full, so that a probe ends soon at a free slot.
    std::size_t slots = 4;
    int bits = 2;
    while (slots < 2 * std::max(entries_.size(), info.members.size())) {
        slots *= 2;
        ++bits;
    }
    mask_ = static_cast<std::uint32_t>(slots - 1);
    shift_ = 32 - bits;
    by_id_.assign(slots, -1);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        std::uint32_t i = slot_of(static_cast<std::uint32_t>(entries_[e].id));
        while (by_id_[i] >= 0) i = (i + 1) & mask_;
        by_id_[i] = static_cast<std::int16_t>(e);
    }
    by_name_.assign(slots, -1);
    for (std::size_t m = 0; m < info.members.size(); ++m) {
        std::uint32_t i = slot_of(name_hash(info.members[m].name));
        bool known = false;  // a get and its let share a name: the first stays
        for (; by_name_[i] >= 0; i = (i + 1) & mask_)
            if (iequals(info.members[by_name_[i]].name, info.members[m].name)) known = true;
        if (!known) by_name_[i] = static_cast<std::int16_t>(m);
    }
}

HRESULT DispatchIndex::find_name(std::string_view name, DISPID* id) const noexcept {
    if (!id) return E_POINTER;
    for (std::uint32_t i = slot_of(name_hash(name)); by_name_[i] >= 0; i = (i + 1) & mask_) {
        const MemberInfo& m = info_.members[by_name_[i]];
        if (same_name(m.name, name)) {
            *id = m.id;
            return S_OK;
        }
    }
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}


HRESULT prepare_arguments(const MemberInfo& member, Variant* args, std::size_t count, Arguments& out) {
    const std::span<const ParamInfo> params = member.params;
    std::size_t required = 0;
    for (const ParamInfo& p : params) required += !p.optional;
    if (count < required || count > params.size() || params.size() > Arguments::MAX) return DISP_E_BADPARAMCOUNT;
    if (count > 0 && !args) return E_POINTER;

    try {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const ParamInfo& p = params[i];
            if (i >= count) {
                out.add_built([&](Variant* place) { std::construct_at(place, p.default_value); }, nullptr);
                continue;
            }
            const Variant& given = args[i].target();
            const VarType type = given.type();
            if (p.type.kind == TypeKind::Variant || type == exact_type(p.type.kind))
                out.add_given(given, &args[i]);
            else
                out.add_built([&](Variant* place) { convert_into(given, p.type, place); }, &args[i]);
        }
    } catch (const Error& e) {
        return conversion_failure(e);
    }
    return S_OK;
}

}  // namespace trevanqo::automation
