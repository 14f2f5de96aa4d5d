/*
 * Decides equality in stages: null and object operands are settled first, then text against text
 * or Empty, and what remains is compared as doubles. The order matters, because the numeric
 * conversion throws Type mismatch for null and objects.
 */
#include "automation/compare.h"

#include "automation/error.h"
#include "automation/value_text.h"

namespace trevanqo::automation {

namespace {

double as_number(const Variant& v) {
    switch (v.type()) {
        case VarType::Empty: return 0.0;
        case VarType::I2: return v.i2();
        case VarType::I4: return v.i4();
        case VarType::R4: return v.r4();
        case VarType::R8: return v.r8();
        case VarType::Date: return v.date_value();
        case VarType::Bool: return v.boolean() ? -1.0 : 0.0;
        case VarType::String: {
            // Text that does not parse leaves the switch for the throw below, so comparing "abc"
            // with 12 is an error, not False.
            auto parsed = parse_locale_number(v.string());
            if (parsed) return *parsed;
            break;
        }
        case VarType::Null:
        case VarType::Object: break;
    }
    throw Error::type_mismatch();
}

Tristate from_bool(bool b) { return b ? Tristate::True : Tristate::False; }

}  // namespace

Tristate equal(const Variant& a, const Variant& b) {
    if (a.is_null() || b.is_null()) return Tristate::Null;
    if (a.is_object() || b.is_object()) throw Error::type_mismatch();
    const bool a_text = a.type() == VarType::String;
    const bool b_text = b.type() == VarType::String;
    if (a_text && b_text) return from_bool(a.string() == b.string());
    // Empty stands for "" beside a string, not for 0: Empty against "0" is False, though as
    // numbers both would be 0.
    if (a_text && b.is_empty()) return from_bool(a.string().empty());
    if (b_text && a.is_empty()) return from_bool(b.string().empty());
    // Widening to double is exact for every numeric type held here.
    return from_bool(as_number(a) == as_number(b));
}

}  // namespace trevanqo::automation
