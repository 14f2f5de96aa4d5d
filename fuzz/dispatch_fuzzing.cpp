/*
 * Turns a stream of input bytes into late-bound calls and name lookups on an object, and checks
 * each outcome against the object's type information. invoke_from_input draws an identifier, flags
 * and arguments, copies the arguments, makes the call and then compares result, error info and
 * arguments with what the description allows. The arguments come from a Pool, which also keeps the
 * last result and the targets of by-reference arguments. A ScriptedHost among the pool's objects
 * reads its answers from the same stream during a call, so the bytes it takes shift the meaning of
 * those that follow.
 */
#include "dispatch_fuzzing.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "automation/error.h"

namespace trevanqo::fuzzing {

using namespace automation;

std::uint16_t Choices::u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
std::uint32_t Choices::u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
std::uint64_t Choices::u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }

// Unlike the number readers, this stops at the end of the input instead of reading on into zeros:
// a length byte of 200 with three bytes left gives three characters, not 197 more NULs.
std::string Choices::text() {
    const std::size_t n = byte();
    std::string out;
    for (std::size_t i = 0; i < n && !empty(); ++i) out.push_back(static_cast<char>(byte()));
    return out;
}

namespace {

Variant odd_number(std::uint8_t pick) {
    constexpr float F_NAN = std::numeric_limits<float>::quiet_NaN();
    constexpr float F_INF = std::numeric_limits<float>::infinity();
    switch (pick % 24) {
        case 0: return Variant(0.0f);
        case 1: return Variant(-0.0f);
        case 2: return Variant(F_NAN);
        case 3: return Variant(F_INF);
        case 4: return Variant(-F_INF);
        case 5: return Variant(std::numeric_limits<float>::max());
        case 6: return Variant(std::numeric_limits<float>::denorm_min());
        case 7: return Variant(35.7339f);
        case 8: return Variant(-78.7478f);
        case 9: return Variant(1e39);                      // beyond the Single range
        case 10: return Variant(3.4028235677973366e38);    // the Single overflow threshold
        case 11: return Variant(-1e300);
        case 12: return Variant(std::numeric_limits<double>::quiet_NaN());
        case 13: return Variant::date(2958465.99999);      // the last second of 9999
        case 14: return Variant::date(-657435.0);          // before the year 100
        // This and the next two sit half a unit outside an integer range, where the rounding rule
        // decides. Rounding half to even takes 32767.5 to 32768, which no longer fits 16 bits, but
        // -2147483648.5 to -2147483648, which still fits 32.
        case 15: return Variant(32767.5);
        case 16: return Variant(2147483647.5);
        case 17: return Variant(-2147483648.5);
        case 18: return Variant(std::int16_t{-32768});
        case 19: return Variant(std::numeric_limits<std::int32_t>::min());
        // Picks 20, 44, 68 and so on arrive here; as 24 and 7 share no factor, their remainders 6,
        // 2, 5, 1, 4, 0, 3 cover all of 0 to 6.
        case 20: return Variant(std::int32_t{pick % 7});   // metrics 1-4 and their neighbours
        case 21: return Variant(std::int32_t{-1});
        case 22: return Variant::date(37622.524259259);
        default: return Variant(180.0);
    }
}

Variant odd_text(std::uint8_t pick) {
    static constexpr std::string_view TEXTS[] = {
        "",
        "35.5",
        " 12 ",
        "-0",
        "1e5",
        "True",
        "false",
        "4800,N,8,1",
        "9600,e,7,2",
        "4800,N,8,1.5",
        "1,35.5,-78.25,12,180,37622.5,1",
        "99999999999999999999999999999999999999999",
        "0.5",
        "NaN",
        "inf",
        "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W",
    };
    // The table's size sets the modulus, so adding or removing a text changes which one a given
    // input byte selects.
    return Variant(TEXTS[pick % std::size(TEXTS)]);
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Compares bit patterns, since == would call a NaN changed when it was left alone, and would miss
// a 0.0 turned into -0.0.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The types must agree before the values count: an I2 of 5 and an I4 of 5 are different. Objects
// are compared by identity, not by content.
bool same_value(const Variant& a, const Variant& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case VarType::Empty:
        case VarType::Null: return true;
        case VarType::I2:
        case VarType::Bool: return a.i2() == b.i2();
        case VarType::I4: return a.i4() == b.i4();
        case VarType::R4: return same_bits(a.r4(), b.r4());
        case VarType::R8:
        case VarType::Date: return same_bits(a.r8(), b.r8());
        case VarType::String: return a.string() == b.string();
        case VarType::Object: return a.object() == b.object();
    }
    return false;
}

// The member a successful Invoke must have reached, by the dispatch
// layer's rule: a put finds the put; otherwise a method, then a get.
const MemberInfo* member_for(const InterfaceInfo& info, DISPID id, std::uint16_t flags) {
    auto find = [&](MemberKind kind) -> const MemberInfo* {
        for (const MemberInfo& m : info.members)
            if (m.id == id && m.kind == kind) return &m;
        return nullptr;
    };
    // The put bit decides alone, with no fallback: a method's identifier with METHOD and
    // PROPERTYPUT together finds nothing unless a put shares that identifier. Flags with none of
    // the three bits give null too, and a call that then succeeds breaks a check in
    // invoke_from_input.
    if (flags & DISPATCH_PROPERTYPUT) return find(MemberKind::PropertyPut);
    const MemberInfo* m = (flags & DISPATCH_METHOD) ? find(MemberKind::Method) : nullptr;
    if (!m && (flags & DISPATCH_PROPERTYGET)) m = find(MemberKind::PropertyGet);
    return m;
}

std::uint16_t natural_flags(MemberKind kind) {
    switch (kind) {
        case MemberKind::PropertyGet: return DISPATCH_PROPERTYGET;
        case MemberKind::PropertyPut: return DISPATCH_PROPERTYPUT;
        case MemberKind::Method: return DISPATCH_METHOD;
    }
    return 0;
}

constexpr HRESULT HOST_FAILURES[] = {
    E_NOT_SUPPORTED, DISP_E_MEMBERNOTFOUND, DISP_E_TYPEMISMATCH, DISP_E_BADPARAMCOUNT,
    E_OVERFLOW,      E_TYPE_MISMATCH,       E_FAIL,              E_NOTIMPL,
    runtime_error(5), hresult(0x80040201),  E_OUTOFMEMORY,       hresult(0x80041234),
};

// E_UNEXPECTED is not in the table. Adding it would make a host's own failure look like an escaped
// exception to invoke_from_input, unless the pool sets unexpected_allowed.
HRESULT host_failure(std::uint8_t pick) { return HOST_FAILURES[pick % std::size(HOST_FAILURES)]; }

}  // namespace

Variant Pool::value() {
    const std::uint8_t tag = in.byte();
    switch (tag % 16) {
        case 0: return Variant();
        case 1: return Variant::null();
        case 2: return Variant(static_cast<std::int16_t>(in.u16()));
        case 3: return Variant(static_cast<std::int32_t>(in.u32()));
        // Any bit pattern is allowed here and in the next case, so NaNs, infinities and denormals
        // occur.
        case 4: return Variant(std::bit_cast<float>(in.u32()));
        case 5: return Variant(std::bit_cast<double>(in.u64()));
        // Steps of a sixteenth of a day, or 90 minutes: a raw 24 gives 1.5. The division keeps the
        // date finite, within about 134 million days of zero.
        case 6: return Variant::date(static_cast<double>(static_cast<std::int32_t>(in.u32())) / 16.0);
        case 7: return Variant(in.text());
        case 8: return Variant(static_cast<bool>(in.byte() & 1));
        case 9: return Variant::nothing();
        case 10:
        case 11:
        case 12:
            // An empty pool would make the modulus zero, so this returns before a byte is read for
            // the index.
            if (objects.empty()) return Variant::nothing();
            return Variant(objects[in.byte() % objects.size()]);
        case 13: return last_result;
        case 14: return odd_number(in.byte());
        default: return odd_text(in.byte());
    }
}

Variant Pool::argument() {
    if (in.byte() % 4 != 0) return value();
    // The targets are in a deque because push_back there leaves references to earlier elements
    // valid; a growing vector would move them and leave older by-reference arguments dangling.
    targets_.push_back(value());
    return Variant::by_ref(targets_.back());
}

Ref<ScriptedHost> ScriptedHost::create(Pool& pool) { return Ref<ScriptedHost>(new ScriptedHost(pool)); }

// Only IDispatch is answered, with a reference the caller must release. Any other identifier
// clears the output.
HRESULT ScriptedHost::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDispatch) {
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The name is ignored, so one name can get different identifiers on two lookups. One pick in eight
// is refused; the rest give 1 + pick, for example 10 gives 11.
HRESULT ScriptedHost::GetIDsOfNames(const char*, std::size_t, DISPID* id) {
    if (!id) return E_POINTER;
    const std::uint8_t pick = pool_.in.byte();
    if (pick % 8 == 7) {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    *id = 1 + pick;
    return S_OK;
}

HRESULT ScriptedHost::Invoke(DISPID, std::uint16_t flags, Variant*, std::size_t, Variant* result) {
    const std::uint8_t mode = pool_.in.byte();
    // The value is drawn even when nobody takes it, so a put or a call without a result uses up
    // the input just as a get does.
    const auto answer = [&](HRESULT hr) {
        Variant v = pool_.value();
        if (result && !(flags & DISPATCH_PROPERTYPUT)) *result = std::move(v);
        return hr;
    };
    switch (mode % 10) {
        case 4: {
            const HRESULT hr = host_failure(pool_.in.byte());
            set_error_info(Error(hr, "ScriptedHost", "the host's own failure"));
            return hr;
        }
        case 5:
            clear_error_info();
            return host_failure(pool_.in.byte());
        // The stale info and the returned code are drawn separately, so their numbers can differ.
        case 6:  // error info left over from another failure
            set_error_info(Error(host_failure(pool_.in.byte()), "ScriptedHost", "an older failure"));
            return host_failure(pool_.in.byte());
        case 7:
            // The depth is raised before the call and restored after it, so nested calls run at
            // depths 1 to 3 and the recursion ends. An unset nested_call is skipped, since calling
            // an empty std::function throws.
            if (pool_.nested_call && pool_.depth < MAX_DEPTH) {
                ++pool_.depth;
                pool_.nested_call(pool_.depth);
                --pool_.depth;
            }
            return answer(S_OK);
        case 8: return DISP_E_MEMBERNOTFOUND;
        case 9: return answer(S_FALSE);
        default: return answer(S_OK);
    }
}

// An enum travels as a Long, hence I4. Void and Variant name no single type and give Empty; the
// output check in invoke_from_input rules out Variant parameters before it calls this.
VarType var_type_of(const TypeRef& type) {
    switch (type.kind) {
        case TypeKind::Integer: return VarType::I2;
        case TypeKind::Long:
        case TypeKind::Enum: return VarType::I4;
        case TypeKind::Single: return VarType::R4;
        case TypeKind::Double: return VarType::R8;
        case TypeKind::Date: return VarType::Date;
        case TypeKind::String: return VarType::String;
        case TypeKind::Boolean: return VarType::Bool;
        case TypeKind::Interface: return VarType::Object;
        case TypeKind::Void:
        case TypeKind::Variant: break;
    }
    return VarType::Empty;
}

// The description must have at least one member, as picks are taken modulo their number. The order
// of the reads is the input's format: moving one changes what existing inputs do.
HRESULT invoke_from_input(Dispatch& object, const InterfaceInfo& info, Pool& pool, const MemberInfo** called) {
    Choices& in = pool.in;
    check(object.GetTypeInfo() == &info, "the object describes another interface");

    // The identifier and flags: a member's own mostly.
    const std::uint8_t pick = in.byte();
    const MemberInfo* chosen = pick < 224 ? &info.members[pick % info.members.size()] : nullptr;
    DISPID id = 0;
    if (chosen) {
        id = chosen->id;
    } else {
        switch (pick % 4) {
            case 0: id = static_cast<DISPID>(in.u32()); break;
            case 1: id = DISPID_UNKNOWN; break;
            case 2: id = 0; break;
            // One past a real identifier may be free or may belong to another member; member_for
            // settles which after the call.
            default: id = info.members[in.byte() % info.members.size()].id + 1; break;
        }
    }
    std::uint16_t flags = chosen ? natural_flags(chosen->kind) : DISPATCH_METHOD;
    // Values 0 to 3 keep the natural flags, so half of the byte's values leave them alone.
    switch (in.byte() % 8) {
        case 4: flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET; break;
        case 5: flags = 0; break;
        case 6: flags = in.u16(); break;
        case 7: flags |= DISPATCH_PROPERTYPUT; break;
        default: break;
    }

    // The argument count: the member's own mostly, its required ones, or any.
    std::size_t count = 0;
    const std::uint8_t how_many = in.byte();
    if (chosen && how_many < 160) {
        count = chosen->params.size();
    } else if (chosen && how_many < 200) {
        for (const ParamInfo& p : chosen->params) count += p.optional ? 0 : 1;
    } else {
        // Reached for counts of 0 to 5 that may not suit the member: 205 gives 1.
        count = how_many % 6;
    }
    std::vector<Variant> args;
    for (std::size_t i = 0; i < count; ++i) args.push_back(pool.argument());
    // A null array with a nonzero count must make the call fail. The byte is read only when there
    // are arguments.
    const bool no_args_array = count > 0 && in.byte() == 255;
    const bool wants_result = in.byte() != 255;

    const std::vector<Variant> passed = args;  // by-reference ones still point at their targets
    std::vector<Variant> targets_before;
    // The values are copied apart from the arguments, because a copied by-reference argument
    // shares its target and would show the new value after a write.
    for (const Variant& a : args) targets_before.push_back(a.target());

    Variant result;
    // Holds a reference across the call, in case a nested call drops the others.
    const Ref<Dispatch> keep(&object);
    const HRESULT hr = object.Invoke(id, flags, no_args_array ? nullptr : args.data(), count,
                                     wants_result ? &result : nullptr);

    const MemberInfo* member = member_for(info, id, flags);
    if (failed(hr)) {
        const Error e = take_error_info(hr);
        check(e.number() == hr, "a failure's error info has another number");
        check(!e.description().empty() && !e.source().empty(), "a failure without a description or source");
        check(pool.unexpected_allowed || hr != E_UNEXPECTED, "an exception other than Error escaped a member");
    } else {
        check(member != nullptr, "a call succeeded without a member to reach");
        std::size_t required = 0;
        for (const ParamInfo& p : member->params) required += p.optional ? 0 : 1;
        // With one required and two optional parameters, counts of 1 to 3 may succeed.
        check(count >= required && count <= member->params.size(), "a call succeeded with a wrong argument count");
        check(!no_args_array, "a call succeeded without its arguments");
        if (wants_result) {
            if (member->result.kind == TypeKind::Void) check(result.is_empty(), "a member without a result answered");
            else check(result.type() == var_type_of(member->result), "a result of another type than declared");
            check(!result.is_by_ref(), "a result by reference");
            pool.last_result = result;
        }
    }

    // This runs after failures too: a failed call must also leave by-value arguments alone.
    for (std::size_t i = 0; i < count; ++i) {
        if (!passed[i].is_by_ref()) {
            check(!args[i].is_by_ref() && same_value(args[i], passed[i]), "an argument passed by value changed");
            continue;
        }
        check(args[i].is_by_ref() && &args[i].target() == &passed[i].target(), "a by-reference argument was redirected");
        if (same_value(args[i].target(), targets_before[i])) continue;
        // Only a declared output may be written, and only with its type.
        const ParamInfo* param = member && i < member->params.size() ? &member->params[i] : nullptr;
        check(param && param->type.kind != TypeKind::Variant, "a call wrote into an argument that is no output");
        check(args[i].type() == var_type_of(param->type), "an output written with another type than declared");
    }
    // A failed call reports null even when the identifier and flags lead to a member.
    if (called) *called = failed(hr) ? nullptr : member;
    return hr;
}

void lookup_from_input(Dispatch& object, const InterfaceInfo& info, Pool& pool) {
    Choices& in = pool.in;
    std::string name;
    const std::uint8_t pick = in.byte();
    if (pick < 200) {
        name = info.members[pick % info.members.size()].name;
        const std::uint8_t cases = in.byte();
        // The eight bits repeat along the name: 0x01 flips letters 0, 8 and 16, so Latitude
        // becomes latitude. The flip turns an underscore into another character, which makes a
        // different name.
        for (std::size_t i = 0; i < name.size(); ++i)
            if (cases >> (i % 8) & 1) name[i] = static_cast<char>(name[i] ^ 0x20);
        if (in.byte() % 4 == 0 && !name.empty()) name.pop_back();
    } else {
        name = in.text();
    }
    const MemberInfo* match = nullptr;
    // The expected match is searched for after the changes, since a flipped or shortened name may
    // match no member, or another one. The first match counts.
    for (const MemberInfo& m : info.members)
        if (!match && same_name(m.name, name)) match = &m;

    // A start value that is neither expected answer shows up a lookup that leaves the output
    // unwritten; a refused name must store DISPID_UNKNOWN.
    DISPID id = 12345;
    const HRESULT hr = object.GetIDsOfNames(name.data(), name.size(), &id);
    if (match) check(hr == S_OK && id == match->id, "a member's name in another case was not found");
    else check(hr == DISP_E_UNKNOWNNAME && id == DISPID_UNKNOWN, "an unknown name was found");
}

}  // namespace trevanqo::fuzzing
