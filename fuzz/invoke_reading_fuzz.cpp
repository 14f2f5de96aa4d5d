// Fuzz target: late-bound Invoke on GPS_Reading.
//
// The input is a script (dispatch_fuzzing.h): up to 64 steps, each a call
// on one of two readings with an identifier, flags, argument count and
// arguments read from the input (numbers of every type and odd value,
// texts, Null, Empty, Nothing, by-reference arguments, the other reading,
// the reading itself, and scripted host objects that answer anything,
// fail in every way, or call back into the readings), a property put
// followed by its get, or a name lookup.
//
// What must hold, besides no crash, leak or undefined behaviour: every
// failing call returns a failing result code with matching error info;
// every successful one reached a member with a right argument count and
// answered with the declared type; arguments by value come back as they
// went; only declared outputs are written, with their type; a put that
// converts is read back as converted, and one that does not convert fails
// with DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW and changes nothing.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "automation/error.h"
#include "dispatch_fuzzing.h"
#include "reading/gps_reading.h"

const char* const trevanqo::fuzzing::target_name = "late-bound";

namespace {

using namespace trevanqo;
using namespace trevanqo::automation;
using namespace trevanqo::fuzzing;

struct Property {
    DISPID id;
    TypeKind type;
};
constexpr Property PROPERTIES[] = {
    {0x68030006, TypeKind::Single},   // Latitude
    {0x68030005, TypeKind::Single},   // Longitude
    {0x68030004, TypeKind::Single},   // Speed
    {0x68030003, TypeKind::Single},   // Direction
    {0x68030002, TypeKind::Date},     // GMT
    {0x68030001, TypeKind::Boolean},  // Locked
};

// The value a put stores, converted as the dispatch layer converts it, or
// the code of its refusal.
struct Converted {
    HRESULT refusal = S_OK;
    Variant value;
};

Converted convert(const Variant& v, TypeKind type) {
    Converted c;
    try {
        switch (type) {
            case TypeKind::Single: c.value = Variant(v.to_r4()); break;
            case TypeKind::Date: c.value = Variant::date(v.to_date()); break;
            default: c.value = Variant(v.to_bool()); break;
        }
    } catch (const Error& e) {
        c.refusal = e.number() == E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    return c;
}

bool same(const Variant& a, const Variant& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case VarType::R4: return std::bit_cast<std::uint32_t>(a.r4()) == std::bit_cast<std::uint32_t>(b.r4());
        case VarType::Date: return std::bit_cast<std::uint64_t>(a.r8()) == std::bit_cast<std::uint64_t>(b.r8());
        case VarType::Bool: return a.boolean() == b.boolean();
        default: return false;
    }
}

Variant get(GPS_Reading& r, DISPID id) {
    Variant out;
    check(succeeded(r.Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &out)), "a property get failed");
    return out;
}

void put_then_get(GPS_Reading& r, Pool& pool) {
    const Property& p = PROPERTIES[pool.in.byte() % std::size(PROPERTIES)];
    Variant value = pool.argument();
    const Variant before = get(r, p.id);
    const Converted expected = convert(value, p.type);
    const HRESULT hr = r.Invoke(p.id, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
    if (expected.refusal != S_OK) {
        check(hr == expected.refusal, "a put that cannot convert did not fail as the conversion does");
        (void)take_error_info(hr);
        check(same(get(r, p.id), before), "a refused put changed the property");
    } else {
        check(hr == S_OK, "a put that converts failed");
        check(same(get(r, p.id), expected.value), "a put is not read back as converted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices in(data, size);
    Pool pool(in);
    const InterfaceInfo& info = GPS_Reading::type_info();
    const Ref<GPS_Reading> readings[2] = {GPS_Reading::create(), GPS_Reading::create()};
    pool.objects = {readings[0], readings[1], ScriptedHost::create(pool), ScriptedHost::create(pool)};
    auto reading = [&]() -> GPS_Reading& { return *readings[in.byte() & 1]; };
    pool.nested_call = [&](int) { invoke_from_input(reading(), info, pool); };

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 8) {
            case 6: put_then_get(reading(), pool); break;
            case 7: lookup_from_input(reading(), info, pool); break;
            default: invoke_from_input(reading(), info, pool); break;
        }
    }
    return 0;
}
