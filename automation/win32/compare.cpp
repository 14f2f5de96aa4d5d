// Equality of values on Windows: the runtime's VarCmp under the user's
// locale, a null on either side giving null, numbers at the wider of the
// two precisions.
#include "automation/compare.h"

#include "automation/win32/com_bridge.h"

namespace trevanqo::automation {

namespace {

bool is_wider_number(VARTYPE vt) {
    switch (vt) {
        case VT_R8: case VT_CY: case VT_DECIMAL: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
        case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}

// A Single against a wider number compares as a Double: Wine's VarCmp
// brings an R8 down to R4 first, so 35.7f and 35.7 came out equal.
void widen_single(VARIANT& single, const VARIANT& other) {
    if (V_VT(&single) == VT_R4 && is_wider_number(V_VT(&other))) {
        const double value = V_R4(&single);
        V_VT(&single) = VT_R8;
        V_R8(&single) = value;
    }
}

}  // namespace

Tristate equal(const Variant& a, const Variant& b) {
    if (a.is_null() || b.is_null()) return Tristate::Null;
    if (a.is_object() || b.is_object()) throw Error::type_mismatch();
    VARIANT left, right;
    com::to_com(a.target(), &left);
    com::to_com(b.target(), &right);
    widen_single(left, right);
    widen_single(right, left);
    const ::HRESULT hr = VarCmp(&left, &right, LOCALE_USER_DEFAULT, 0);
    VariantClear(&left);
    VariantClear(&right);
    if (FAILED(hr)) throw Error::type_mismatch();
    if (hr == VARCMP_NULL) return Tristate::Null;
    return hr == VARCMP_EQ ? Tristate::True : Tristate::False;
}

}  // namespace trevanqo::automation
