// Equality of values on Windows: the runtime's VarCmp under the user's
// locale, a null on either side giving null.
#include "automation/compare.h"

#include "automation/win32/com_bridge.h"

namespace trevanqo::automation {

Tristate equal(const Variant& a, const Variant& b) {
    if (a.is_null() || b.is_null()) return Tristate::Null;
    if (a.is_object() || b.is_object()) throw Error::type_mismatch();
    VARIANT left, right;
    com::to_com(a.target(), &left);
    com::to_com(b.target(), &right);
    const ::HRESULT hr = VarCmp(&left, &right, LOCALE_USER_DEFAULT, 0);
    VariantClear(&left);
    VariantClear(&right);
    if (FAILED(hr)) throw Error::type_mismatch();
    if (hr == VARCMP_NULL) return Tristate::Null;
    return hr == VARCMP_EQ ? Tristate::True : Tristate::False;
}

}  // namespace trevanqo::automation
