// Values across the bridge: the layer's Variant and the runtime's VARIANT.
#include "automation/win32/com_bridge.h"

namespace trevanqo::com {

using automation::Variant;
using automation::VarType;

// Copies field by field, with the last eight bytes one at a time, so the two structs need not
// share a layout.
GUID guid_of(const automation::Guid& guid) {
    GUID out{guid.data1, guid.data2, guid.data3, {}};
    for (std::size_t i = 0; i < 8; ++i) out.Data4[i] = guid.data4[i];
    return out;
}

automation::Guid our_guid(const GUID& guid) {
    automation::Guid out{guid.Data1, guid.Data2, guid.Data3, {}};
    for (std::size_t i = 0; i < 8; ++i) out.data4[i] = guid.Data4[i];
    return out;
}

// Converts in two passes: the first, with a null buffer, only asks for the size, and the second
// fills a string of that size. The byte count is passed, so no terminator is counted: the two
// UTF-8 bytes of "é" give a size of 1. Empty text returns early because MultiByteToWideChar
// rejects a length of zero.
std::wstring wide_of(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// A negative length means zero-terminated text, and the API then counts the terminator: "ab" with
// -1 gives a size of 3, and the last character is dropped below. With a length of 2 the size is 2
// and nothing is dropped. Null text gives an empty string.
std::string utf8_of(const wchar_t* text, int length) {
    if (!text || length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminator
    return out;
}

// Allocates by length, so zero characters inside the text survive, and empty text gives an empty
// BSTR, not a null one. The caller owns the string: it is freed with SysFreeString or by clearing
// the VARIANT it is put in.
BSTR bstr_of(std::string_view utf8) {
    const std::wstring wide = wide_of(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Initialises `out` without freeing what it held, so a VARIANT in use must be cleared before the
// call. Afterwards the caller owns the string or interface reference in it and ends it with
// VariantClear.
void to_com(const Variant& value, VARIANT* out) {
    VariantInit(out);
    switch (value.type()) {
        case VarType::Empty: break;
        case VarType::Null: V_VT(out) = VT_NULL; break;
        case VarType::I2: V_VT(out) = VT_I2; V_I2(out) = value.i2(); break;
        case VarType::I4: V_VT(out) = VT_I4; V_I4(out) = value.i4(); break;
        case VarType::R4: V_VT(out) = VT_R4; V_R4(out) = value.r4(); break;
        case VarType::R8: V_VT(out) = VT_R8; V_R8(out) = value.r8(); break;
        case VarType::Date: V_VT(out) = VT_DATE; V_DATE(out) = value.date_value(); break;
        // VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored directly.
        case VarType::Bool: V_VT(out) = VT_BOOL; V_BOOL(out) = value.boolean() ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VarType::String: V_VT(out) = VT_BSTR; V_BSTR(out) = bstr_of(value.string()); break;
        case VarType::Object:
            V_VT(out) = VT_DISPATCH;
            V_DISPATCH(out) = com_object_of(value.object());
            break;
    }
}

namespace {

// A number of a type the layer lacks, as Long when it fits, else Double.
Variant wider_number(const VARIANT& value) {
    VARIANT converted;
    VariantInit(&converted);
    // Long is tried first, and a failed conversion moves on to Double: an unsigned 3000000000 is
    // above 2147483647, so it comes back as a Double, while a byte of 200 becomes the Long 200.
    // The const_cast only suits the API's signature, as the converted value goes to a separate
    // VARIANT.
    if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4))) return Variant(std::int32_t{V_I4(&converted)});
    if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_R8))) return Variant(V_R8(&converted));
    throw automation::Error::type_mismatch();
}

}  // namespace

// Leaves `value` with its caller: nothing in it is cleared or taken over. References are resolved
// first, by recursion, so the switch below sees plain types only.
Variant from_com(const VARIANT& value) {
    const VARTYPE type = V_VT(&value);
    // This exact type must be tested before the general by-reference case, as it points at a whole
    // VARIANT with a type of its own. A null reference reads as Empty.
    if (type == (VT_BYREF | VT_VARIANT)) {
        if (!V_VARIANTREF(&value)) return Variant();
        return from_com(*V_VARIANTREF(&value));
    }
    if (type & VT_BYREF) {
        // A typed by-reference: read it as the plain value it points at.
        VARIANT plain;
        VariantInit(&plain);
        // VariantCopyInd gives `plain` its own copy of a string or its own reference to an object,
        // which is why it is cleared once converted.
        if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&value)))) throw automation::Error::type_mismatch();
        Variant result = from_com(plain);
        VariantClear(&plain);
        return result;
    }
    switch (type) {
        case VT_EMPTY: return Variant();
        case VT_NULL: return Variant::null();
        case VT_I2: return Variant(std::int16_t{V_I2(&value)});
        case VT_I4: return Variant(std::int32_t{V_I4(&value)});
        case VT_R4: return Variant(V_R4(&value));
        case VT_R8: return Variant(V_R8(&value));
        case VT_DATE: return Variant::date(V_DATE(&value));
        // Any nonzero value counts as True, not just VARIANT_TRUE.
        case VT_BOOL: return Variant(V_BOOL(&value) != VARIANT_FALSE);
        // The length comes from the BSTR's own prefix, so text with zero characters inside is read
        // whole. A null BSTR has length 0 and gives an empty string.
        case VT_BSTR: return Variant(utf8_of(V_BSTR(&value), static_cast<int>(SysStringLen(V_BSTR(&value)))));
        case VT_DISPATCH:
            if (!V_DISPATCH(&value)) return Variant::nothing();
            return Variant(object_of_com(V_DISPATCH(&value)));
        case VT_UNKNOWN: {
            if (!V_UNKNOWN(&value)) return Variant::nothing();
            automation::Ref<automation::Dispatch> object = object_of_com(V_UNKNOWN(&value));
            // An interface for which no Dispatch object is returned cannot be held in a Variant
            // and is refused.
            if (!object) throw automation::Error::type_mismatch();
            return Variant(std::move(object));
        }
        // A missing optional argument, as the runtime passes it.
        case VT_ERROR:
            // A missing argument reads as Empty; any other error code is kept as its number, a
            // Long.
            if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND) return Variant();
            return Variant(std::int32_t{V_ERROR(&value)});
        case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT:
        case VT_I8: case VT_UI8: case VT_CY: case VT_DECIMAL:
            return wider_number(value);
        default: throw automation::Error::type_mismatch();
    }
}

// Strict sameness with no conversion: an Integer 1 and a Long 1 differ because their types do. Two
// Nulls are the same here, whereas `equal` in compare.cpp answers Null for them.
bool same_value(const Variant& a, const Variant& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case automation::VarType::Empty:
        case automation::VarType::Null: return true;
        case automation::VarType::I2: return a.i2() == b.i2();
        case automation::VarType::I4: return a.i4() == b.i4();
        case automation::VarType::R4: return a.r4() == b.r4();
        case automation::VarType::R8:
        case automation::VarType::Date: return a.r8() == b.r8();
        case automation::VarType::Bool: return a.boolean() == b.boolean();
        case automation::VarType::String: return a.string() == b.string();
        case automation::VarType::Object: return a.object() == b.object();
    }
    return false;
}

::HRESULT write_by_ref(const VARIANT& by_ref, const Variant& value) {
    // Only a by-reference VARIANT with a target can be written to; this is checked before anything
    // is allocated.
    if (!(V_VT(&by_ref) & VT_BYREF) || !V_BYREF(&by_ref)) return E_INVALIDARG;
    VARIANT plain;
    to_com(value, &plain);
    const VARTYPE target = V_VT(&by_ref) & ~VT_BYREF;
    ::HRESULT hr = S_OK;
    if (target == VT_VARIANT) {
        VARIANT* destination = V_VARIANTREF(&by_ref);
        // The old content is freed first, since the assignment below copies the struct bit by bit.
        // `plain` must not be cleared afterwards, because the destination now owns its string or
        // reference.
        VariantClear(destination);
        *destination = plain;  // takes the value's ownership
        return S_OK;
    }
    VARIANT converted;
    VariantInit(&converted);
    // A typed variable keeps its type, so the value is converted to it. A Long 70000 for an
    // Integer variable fails here as an overflow, and the variable is left as it was.
    hr = VariantChangeType(&converted, &plain, 0, target);
    VariantClear(&plain);
    if (FAILED(hr)) return hr;
    switch (target) {
        case VT_I2: *V_I2REF(&by_ref) = V_I2(&converted); break;
        case VT_I4: *V_I4REF(&by_ref) = V_I4(&converted); break;
        case VT_R4: *V_R4REF(&by_ref) = V_R4(&converted); break;
        case VT_R8: *V_R8REF(&by_ref) = V_R8(&converted); break;
        case VT_DATE: *V_DATEREF(&by_ref) = V_DATE(&converted); break;
        case VT_BOOL: *V_BOOLREF(&by_ref) = V_BOOL(&converted); break;
        case VT_BSTR:
            // The variable's old string is freed and the converted one moved in. Returning at once
            // skips the VariantClear below, which would free the string just stored.
            SysFreeString(*V_BSTRREF(&by_ref));
            *V_BSTRREF(&by_ref) = V_BSTR(&converted);
            return S_OK;  // ownership moved
        case VT_DISPATCH:
            // The old object's reference is released and the converted one's moved in, so this
            // case too returns before the clear.
            if (*V_DISPATCHREF(&by_ref)) (*V_DISPATCHREF(&by_ref))->Release();
            *V_DISPATCHREF(&by_ref) = V_DISPATCH(&converted);
            return S_OK;
        default: hr = DISP_E_TYPEMISMATCH; break;
    }
    VariantClear(&converted);
    return hr;
}

}  // namespace trevanqo::com
