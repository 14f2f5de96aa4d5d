#include "automation/win32/type_info_invoke.h"

#include <map>
#include <tuple>
#include <vector>

namespace trevanqo::com {

namespace {

// The description of the function a call with `flags` reaches, or null.
FUNCDESC* function_of(ITypeInfo* info, DISPID member, WORD flags) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return nullptr;
    FUNCDESC* found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        // A call that may be a method or a get takes the method first.
        const INVOKEKIND wanted = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                                      ? INVOKE_PROPERTYPUT
                                      : (pass == 0 && (flags & DISPATCH_METHOD)) ? INVOKE_FUNC : INVOKE_PROPERTYGET;
        for (UINT i = 0; i < attr->cFuncs && !found; ++i) {
            FUNCDESC* f = nullptr;
            if (FAILED(info->GetFuncDesc(i, &f))) continue;
            if (f->memid == member && f->invkind == wanted) found = f;
            else info->ReleaseFuncDesc(f);
        }
    }
    info->ReleaseTypeAttr(attr);
    return found;
}

// The type a by-reference parameter points at, enumerations as their
// Long; VT_EMPTY for a parameter that is no typed pointer to a value.
VARTYPE pointed_type(ITypeInfo* info, const TYPEDESC& type) {
    if (type.vt != VT_PTR || !type.lptdesc) return VT_EMPTY;
    const TYPEDESC& target = *type.lptdesc;
    if (target.vt != VT_USERDEFINED) return target.vt;
    ITypeInfo* referenced = nullptr;
    VARTYPE vt = VT_EMPTY;
    if (SUCCEEDED(info->GetRefTypeInfo(target.hreftype, &referenced))) {
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(referenced->GetTypeAttr(&attr))) {
            if (attr->typekind == TKIND_ENUM) vt = VT_I4;
            referenced->ReleaseTypeAttr(attr);
        }
        referenced->Release();
    }
    return vt;
}

// What a call needs of a function's description, read once and kept (the
// type library stays loaded while the module is).
struct Function {
    FUNCDESC* description = nullptr;
    std::vector<VARTYPE> pointed;  // for each parameter
};

const Function* function_for(ITypeInfo* info, DISPID member, WORD flags) {
    static std::map<std::tuple<ITypeInfo*, DISPID, WORD>, Function> functions;
    const CacheLock lock;
    const auto key = std::make_tuple(info, member, flags);
    auto found = functions.find(key);
    if (found != functions.end()) return found->second.description ? &found->second : nullptr;
    Function f;
    f.description = function_of(info, member, flags);
    if (f.description) {
        info->AddRef();  // kept with its descriptions
        for (SHORT i = 0; i < f.description->cParams; ++i)
            f.pointed.push_back(pointed_type(info, f.description->lprgelemdescParam[i].tdesc));
    }
    const Function& kept = functions.emplace(key, std::move(f)).first->second;
    return kept.description ? &kept : nullptr;
}

bool is_missing(const VARIANT& arg) { return V_VT(&arg) == VT_ERROR && V_ERROR(&arg) == DISP_E_PARAMNOTFOUND; }

// A variable of a parameter's own type and the by-reference argument that
// points at it; `back` is where a converted VARIANT goes after the call.
struct Prepared {
    VARIANT value;
    VARIANT* back = nullptr;
};

}  // namespace

::HRESULT invoke_through_type_info(ITypeInfo* info, void* instance, DISPID member, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* bad_argument) {
    const Function* function = function_for(info, member, flags);
    if (!function) return info->Invoke(instance, member, flags, params, result, exception, bad_argument);
    const FUNCDESC* f = function->description;

    const bool put = f->invkind == INVOKE_PROPERTYPUT;
    const UINT declared = static_cast<UINT>(f->cParams);
    // A put's value comes first in rgvarg and stays there; the positional
    // arguments follow, last first.
    const UINT positional = params->cArgs - (put ? 1 : 0);
    const UINT value_slots = put ? 1 : 0;
    const UINT total = declared >= positional + value_slots ? declared : params->cArgs;
    std::vector<VARIANT> args(total);
    std::vector<Prepared> prepared(total);
    for (VARIANT& a : args) VariantInit(&a);
    for (Prepared& p : prepared) VariantInit(&p.value);

    ::HRESULT hr = S_OK;
    for (UINT i = 0; i < total && SUCCEEDED(hr); ++i) {
        // Parameter i (first first) sits at rgvarg[total - 1 - i] in the call.
        const UINT at = total - 1 - i;
        const bool given = put ? (i == total - 1 || i < positional) : i < params->cArgs;
        const UINT from = put ? (i == total - 1 ? 0 : params->cArgs - 1 - i) : params->cArgs - 1 - i;
        VARIANT* source = given ? &params->rgvarg[from] : nullptr;
        args[at] = source ? *source : VARIANT{};
        if (!source) {
            V_VT(&args[at]) = VT_ERROR;
            V_ERROR(&args[at]) = DISP_E_PARAMNOTFOUND;
        }
        if (i >= declared) continue;
        const ELEMDESC& param = f->lprgelemdescParam[i];
        const VARTYPE target = function->pointed[i];
        if (target == VT_EMPTY || target == VT_VARIANT) continue;
        Prepared& p = prepared[at];
        if (!source || is_missing(*source)) {
            // Omitted: the description's default, by reference.
            if (!(param.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) || !param.paramdesc.pparamdescex) continue;
            hr = VariantChangeType(&p.value, &param.paramdesc.pparamdescex->varDefaultValue, 0, target);
        } else if (V_VT(source) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(source)) {
            // A script's variable for a typed by-reference parameter.
            hr = VariantChangeType(&p.value, V_VARIANTREF(source), 0, target);
            p.back = V_VARIANTREF(source);
        } else {
            continue;
        }
        if (FAILED(hr)) {
            if (bad_argument) *bad_argument = at;
            break;
        }
        VariantInit(&args[at]);
        V_VT(&args[at]) = VT_BYREF | target;
        V_BYREF(&args[at]) = &V_UI1(&p.value);  // the value's storage, whatever its type
    }

    if (SUCCEEDED(hr)) {
        DISPPARAMS call{args.data(), params->rgdispidNamedArgs, total, params->cNamedArgs};
        hr = info->Invoke(instance, member, flags, &call, result, exception, bad_argument);
        if (SUCCEEDED(hr))
            for (Prepared& p : prepared)
                if (p.back) {
                    VariantClear(p.back);
                    VariantCopy(p.back, &p.value);
                }
    }
    for (Prepared& p : prepared) VariantClear(&p.value);
    return hr;
}

}  // namespace trevanqo::com
