/*
 * Answers late-bound calls through the same vtable slots that compiled callers use. invoke_dual
 * finds the slot, binds the caller's arguments to the declared parameters, converts them into
 * variables of the call, passes pointers to these and then writes the outputs and the result back.
 * ids_of_names numbers a parameter by its position, and invoke_dual relies on that when it binds
 * named arguments. A failed slot call comes back as DISP_E_EXCEPTION with the thread's error info,
 * whereas errors in binding or conversion return codes of their own.
 */
#include "automation/win32/dual_invoke.h"

#include <array>

#include "automation/ascii.h"

namespace trevanqo::com {

using automation::MemberInfo;
using automation::MemberKind;
using automation::ParamInfo;
using automation::TypeKind;
using automation::TypeRef;

namespace {

// Every member of these interfaces has at most this many pointers: its
// parameters and its result's.
constexpr std::size_t MAX_POINTERS = 4;

VARTYPE vartype_of(const TypeRef& type) {
    switch (type.kind) {
        case TypeKind::Integer: return VT_I2;
        case TypeKind::Long:
        case TypeKind::Enum: return VT_I4;
        case TypeKind::Single: return VT_R4;
        case TypeKind::Double: return VT_R8;
        case TypeKind::Date: return VT_DATE;
        case TypeKind::String: return VT_BSTR;
        case TypeKind::Boolean: return VT_BOOL;
        case TypeKind::Variant: return VT_VARIANT;
        case TypeKind::Interface: return VT_DISPATCH;
        case TypeKind::Void: break;
    }
    return VT_EMPTY;
}

// The slot of the member a call with `flags` reaches, or -1: a put for a
// put; a call that may be a method or a get takes the method first.
int slot_of(const automation::InterfaceInfo& info, DISPID id, WORD flags) {
    // Compares the kind as well as the identifier, since a property's get and let may share one.
    auto find = [&](MemberKind kind) {
        for (std::size_t i = 0; i < info.members.size(); ++i)
            if (info.members[i].id == id && info.members[i].kind == kind) return static_cast<int>(i);
        return -1;
    };
    // Setting by reference (Set in VBA) reaches the same member as a plain assignment.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return find(MemberKind::PropertyPut);
    int slot = -1;
    if (flags & DISPATCH_METHOD) slot = find(MemberKind::Method);
    // Late-bound callers often set both flags, as `x.Name(1)` may be either. The get is looked up
    // only when no method has the identifier.
    if (slot < 0 && (flags & DISPATCH_PROPERTYGET)) slot = find(MemberKind::PropertyGet);
    return slot;
}

bool is_missing(const VARIANT& arg) { return V_VT(&arg) == VT_ERROR && V_ERROR(&arg) == DISP_E_PARAMNOTFOUND; }

// Numbers keep their type when a result is written into a variable that
// holds one; anything else takes the result's own type.
bool is_number(VARTYPE vt) {
    switch (vt) {
        case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
        case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
            return true;
        default:
            return false;
    }
}

// Stores a value converted to `vt` where a typed by-reference points.
void store_typed(VARTYPE vt, void* where, VARIANT& converted) {
    switch (vt) {
        // Signed and unsigned types of one width share a case, because only the bits are copied.
        case VT_I1: case VT_UI1: *static_cast<BYTE*>(where) = V_UI1(&converted); break;
        case VT_I2: case VT_UI2: *static_cast<SHORT*>(where) = V_I2(&converted); break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: *static_cast<LONG*>(where) = V_I4(&converted); break;
        case VT_I8: case VT_UI8: *static_cast<LONGLONG*>(where) = V_I8(&converted); break;
        case VT_R4: *static_cast<FLOAT*>(where) = V_R4(&converted); break;
        case VT_R8: *static_cast<DOUBLE*>(where) = V_R8(&converted); break;
        case VT_DATE: *static_cast<DATE*>(where) = V_DATE(&converted); break;
        case VT_CY: *static_cast<CY*>(where) = V_CY(&converted); break;
        case VT_DECIMAL: *static_cast<DECIMAL*>(where) = V_DECIMAL(&converted); return;  // no vt to clear
        case VT_BOOL: *static_cast<VARIANT_BOOL*>(where) = V_BOOL(&converted); break;
        case VT_BSTR:
            // Frees the string the caller's variable held, then moves the converted one in.
            // Marking `converted` as Empty keeps the VariantClear below from freeing it again.
            SysFreeString(*static_cast<BSTR*>(where));
            *static_cast<BSTR*>(where) = V_BSTR(&converted);
            V_VT(&converted) = VT_EMPTY;  // the string moved
            break;
        default: break;
    }
    VariantClear(&converted);
}

// A result goes back through the caller's by-reference argument, in the
// type of the caller's variable where it can; an argument passed by value
// receives nothing.
::HRESULT write_back(VARIANT& arg, VARIANT& value) {
    if (!(V_VT(&arg) & VT_BYREF)) return S_OK;
    VARIANT converted{};
    VariantInit(&converted);
    if (V_VT(&arg) == (VT_BYREF | VT_VARIANT)) {
        VARIANT* target = V_VARIANTREF(&arg);
        if (!target) return E_POINTER;
        const VARTYPE own = V_VT(target);
        // A number variable keeps its type when the value fits: a Double variable receiving an
        // Integer 5 holds 5.0. An Integer variable receiving a Long 70000 cannot, so it becomes a
        // Long. A variable that is not a number takes the value's type.
        if (own == V_VT(&value) || !is_number(own) || FAILED(VariantChangeType(&converted, &value, 0, own))) {
            VariantClear(&converted);
            // A copy, because `value` stays with the call's variables, which clear it at the end.
            const ::HRESULT hr = VariantCopy(&converted, &value);
            if (FAILED(hr)) return hr;
        }
        // Cleared only once the new value is ready, so a failed copy leaves the caller's variable
        // untouched.
        VariantClear(target);
        *target = converted;
        return S_OK;
    }
    const VARTYPE own = V_VT(&arg) & ~VT_BYREF;
    if (!V_BYREF(&arg)) return E_POINTER;
    // A typed variable cannot change its type, so here a failed conversion is an error, with no
    // fallback.
    const ::HRESULT hr = VariantChangeType(&converted, &value, 0, own);
    if (FAILED(hr)) return hr;
    store_typed(own, V_BYREF(&arg), converted);
    return S_OK;
}

// The error the member left, as the EXCEPINFO of DISP_E_EXCEPTION.
void fill_exception(::HRESULT hr, EXCEPINFO* exception) {
    if (!exception) return;
    *exception = EXCEPINFO{};
    exception->scode = hr;
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread, so it can be read only once. The two
    // strings then belong to whoever receives the EXCEPINFO.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&exception->bstrSource);
        info->GetDescription(&exception->bstrDescription);
        info->Release();
    }
}

using Call0 = ::HRESULT(STDMETHODCALLTYPE*)(void*);
using Call1 = ::HRESULT(STDMETHODCALLTYPE*)(void*, void*);
using Call2 = ::HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*);
using Call3 = ::HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*, void*);
using Call4 = ::HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*, void*, void*);

// Calls a vtable slot with its pointers, as a compiled caller would.
::HRESULT call_slot(const DualFace& face, std::size_t slot, void** p, std::size_t count) {
    // Skips the seven functions of IUnknown and IDispatch: slot 2 is at index 9.
    const void* f = face.vtable[7 + slot];
    void* self = const_cast<DualFace*>(&face);
    // The cast must match the exact number of pointers, since under 32-bit stdcall the called
    // function removes its arguments from the stack.
    switch (count) {
        case 0: return reinterpret_cast<Call0>(f)(self);
        case 1: return reinterpret_cast<Call1>(f)(self, p[0]);
        case 2: return reinterpret_cast<Call2>(f)(self, p[0], p[1]);
        case 3: return reinterpret_cast<Call3>(f)(self, p[0], p[1], p[2]);
        case 4: return reinterpret_cast<Call4>(f)(self, p[0], p[1], p[2], p[3]);
        default: return E_FAIL;
    }
}

// The variables of one call, cleared when it ends.
struct CallVariables {
    std::array<VARIANT, MAX_POINTERS> values{};
    CallVariables() {
        for (VARIANT& v : values) VariantInit(&v);
    }
    // Covers every return of invoke_dual, early ones included. Variables that were not used are
    // still Empty, for which VariantClear does nothing.
    ~CallVariables() {
        for (VARIANT& v : values) VariantClear(&v);
    }
    CallVariables(const CallVariables&) = delete;
    CallVariables& operator=(const CallVariables&) = delete;
};

}  // namespace

::HRESULT invoke_dual(const DualFace& face, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* bad_argument) {
    const int slot = slot_of(*face.info, member, flags);
    if (slot < 0) return DISP_E_MEMBERNOTFOUND;
    const MemberInfo& m = face.info->members[static_cast<std::size_t>(slot)];
    const std::size_t declared = m.params.size();
    const bool has_result = m.result.kind != TypeKind::Void;
    if (declared + (has_result ? 1 : 0) > MAX_POINTERS) return E_NOTIMPL;
    // Too many arguments are refused here; too few are found later, when a parameter without an
    // argument turns out not to be optional. This check also keeps the indexes into `bound` within
    // its size.
    if (params->cArgs > declared) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    // Each parameter's argument and its index in rgvarg: the named ones
    // come first there, then the positional ones, last first.
    std::array<VARIANT*, MAX_POINTERS> bound{};
    std::array<UINT, MAX_POINTERS> at{};
    const UINT positional = params->cArgs - params->cNamedArgs;
    for (UINT k = 0; k < params->cNamedArgs; ++k) {
        const DISPID named = params->rgdispidNamedArgs[k];
        const bool put_value = named == DISPID_PROPERTYPUT && m.kind == MemberKind::PropertyPut;
        // The value being assigned comes under DISPID_PROPERTYPUT and is the last parameter.
        // `declared` cannot be 0 here, as one named argument means cArgs is at least 1 and cArgs
        // is no more than `declared`. Any other identifier is the parameter's index.
        const std::size_t param = put_value ? declared - 1 : static_cast<std::size_t>(named);
        // Refuses an index outside the parameters, and a second argument for the same parameter.
        if ((!put_value && (named < 0 || param >= declared)) || bound[param]) {
            if (bad_argument) *bad_argument = k;
            return DISP_E_PARAMNOTFOUND;
        }
        bound[param] = &params->rgvarg[k];
        at[param] = k;
    }
    for (UINT i = 0; i < positional; ++i) {
        if (bound[i]) {
            if (bad_argument) *bad_argument = params->cArgs - 1 - i;
            return DISP_E_PARAMNOTFOUND;
        }
        // Positional arguments are stored last first, after the named ones. With three arguments,
        // one of them named, parameter 0 is rgvarg[2] and parameter 1 is rgvarg[1].
        bound[i] = &params->rgvarg[params->cArgs - 1 - i];
        at[i] = params->cArgs - 1 - i;
    }

    CallVariables variables;
    std::array<void*, MAX_POINTERS> pointers{};
    for (std::size_t i = 0; i < declared; ++i) {
        const ParamInfo& p = m.params[i];
        const VARTYPE vt = vartype_of(p.type);
        VARIANT& value = variables.values[i];
        VARIANT* arg = bound[i];
        if (!arg || is_missing(*arg)) {
            if (!p.optional) return DISP_E_BADPARAMCOUNT;
            // Defaults are stored as Longs and converted to the parameter's type; a Variant
            // parameter takes the Long as it is.
            V_VT(&value) = VT_I4;
            V_I4(&value) = p.default_value;
            if (vt != VT_VARIANT && vt != VT_I4 && FAILED(VariantChangeType(&value, &value, 0, vt)))
                return DISP_E_TYPEMISMATCH;
            // A Variant parameter gets the address of the whole VARIANT, a typed one that of the
            // data inside it. V_UI1 serves for every type because the members of the union share
            // one address.
            pointers[i] = vt == VT_VARIANT ? static_cast<void*>(&value) : static_cast<void*>(&V_UI1(&value));
            continue;
        }
        if (vt == VT_VARIANT) {
            // Read through whatever reference the caller passed.
            pointers[i] = arg;
            continue;
        }
        ::HRESULT hr = S_OK;
        // An output's old value is not converted, so a caller's variable of an unsuitable type
        // does not fail the call at this point.
        if (p.result) {
            // The member only writes an output: it starts from zero.
            V_VT(&value) = VT_I4;
            V_I4(&value) = 0;
            hr = VariantChangeType(&value, &value, 0, vt);
        } else {
            // Looks through a reference to a variable, so the conversion starts from the
            // variable's own value; a null reference fails as E_POINTER and is reported below as a
            // type mismatch.
            VARIANT* source = V_VT(arg) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(arg) : arg;
            hr = source ? VariantChangeType(&value, source, 0, vt) : E_POINTER;
        }
        if (FAILED(hr)) {
            // The index is the argument's place in rgvarg, not the parameter's number, as
            // IDispatch::Invoke defines it.
            if (bad_argument) *bad_argument = at[i];
            return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
        pointers[i] = &V_UI1(&value);
    }
    // Zeroed because the generic slot functions free what the place held before they write to it.
    VARIANT returned{};
    VariantInit(&returned);
    const VARTYPE result_vt = vartype_of(m.result);
    if (has_result) pointers[declared] = result_vt == VT_VARIANT ? static_cast<void*>(&returned) : &V_UI1(&returned);

    const ::HRESULT hr = call_slot(face, static_cast<std::size_t>(slot), pointers.data(), declared + (has_result ? 1 : 0));
    // The slot wrote only the data, so the type is set afterwards. This comes before the failure
    // check so that VariantClear frees a string or object even when the call failed.
    if (has_result && result_vt != VT_VARIANT) V_VT(&returned) = result_vt;
    if (FAILED(hr)) {
        VariantClear(&returned);
        fill_exception(hr, exception);
        return DISP_E_EXCEPTION;
    }
    for (std::size_t i = 0; i < declared; ++i) {
        // Only outputs for which the caller gave an argument go back; changes to other parameters
        // are dropped with the call's variables.
        if (!m.params[i].result || !bound[i]) continue;
        const ::HRESULT written = write_back(*bound[i], variables.values[i]);
        if (FAILED(written)) {
            VariantClear(&returned);
            if (bad_argument) *bad_argument = at[i];
            return written == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }
    // Moves the result to the caller, who then clears it. A caller that wants none passes null,
    // and the value is freed here.
    if (result) *result = returned;
    else VariantClear(&returned);
    return S_OK;
}

::HRESULT ids_of_names(const automation::InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* ids) {
    // Every identifier starts as unknown, so names that are not found are already marked when an
    // error is returned.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const std::string name = utf8_of(names[0]);
    // A method's or a get's parameters: a name may be both a get and a let.
    const MemberInfo* found = nullptr;
    for (const MemberInfo& m : info.members) {
        if (!automation::iequals(m.name, name)) continue;
        // The first match is kept unless it is a let and a later one is not: with a let listed
        // before a get of the same name, the get is taken.
        if (!found || (found->kind == MemberKind::PropertyPut && m.kind != MemberKind::PropertyPut)) found = &m;
    }
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->id;
    ::HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        const std::string param = utf8_of(names[i]);
        // A parameter's identifier is its index, so the second parameter gets 1. When only a let
        // has the name, its parameters are not looked up and stay unknown.
        if (found->kind != MemberKind::PropertyPut)
            for (std::size_t k = 0; k < found->params.size(); ++k)
                if (automation::iequals(found->params[k].name, param)) ids[i] = static_cast<DISPID>(k);
        // The loop goes on after an unknown name, so the caller still gets the identifiers of the
        // names that were found.
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

}  // namespace trevanqo::com
