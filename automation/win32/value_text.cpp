// The Single, Double and Date text forms on Windows: the runtime's own
// (VarBstrFromR4, VarBstrFromR8, VarBstrFromDate) under the user's locale,
// LOCALE_USER_DEFAULT, so a host sees exactly the forms its own
// conversions give. The facts argument describes that same locale and is
// not needed here.
#include "automation/value_text.h"

#include "automation/win32/com_bridge.h"

namespace trevanqo::automation {

namespace {

std::string text_of_bstr(BSTR text) {
    std::string out = com::utf8_of(text, static_cast<int>(SysStringLen(text)));
    SysFreeString(text);
    return out;
}

}  // namespace

std::string text_of_single(float value, const LocaleFacts&) {
    BSTR text = nullptr;
    if (FAILED(VarBstrFromR4(value, LOCALE_USER_DEFAULT, 0, &text))) throw Error::overflow();
    return text_of_bstr(text);
}

std::string text_of_double(double value, const LocaleFacts&) {
    BSTR text = nullptr;
    if (FAILED(VarBstrFromR8(value, LOCALE_USER_DEFAULT, 0, &text))) throw Error::overflow();
    return text_of_bstr(text);
}

std::string text_of_date(Date value, const LocaleFacts&) {
    // The runtime's range, as the layer's own form has it.
    if (!in_date_range(value)) throw Error::overflow();
    BSTR text = nullptr;
    if (FAILED(VarBstrFromDate(value, LOCALE_USER_DEFAULT, 0, &text))) throw Error::overflow();
    return text_of_bstr(text);
}

}  // namespace trevanqo::automation
