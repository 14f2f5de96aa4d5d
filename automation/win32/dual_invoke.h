// IDispatch on a dual interface, by dispatch identifier from the
// interface's description: the member is found by identifier and kind,
// its arguments bound (positional ones last first, named ones by their
// parameter's position, a put's value by DISPID_PROPERTYPUT), omitted
// optional ones given their defaults, each converted to its declared type
// into a variable of the call's own, and the member's vtable slot called
// with pointers to them, as an early-bound caller would call it.
//
// A by-reference argument is read, never written, unless its parameter is
// a result (ParamInfo::result): then the value goes back to the caller's
// variable in the variable's own type where it can (a Double stays a
// Double), as VB passes a ByRef argument of another type through a
// temporary. Failures are those of the runtime's dispatch:
// DISP_E_BADPARAMCOUNT for too few or too many arguments,
// DISP_E_PARAMNOTFOUND for a named argument the member lacks,
// DISP_E_TYPEMISMATCH and DISP_E_OVERFLOW (with the argument's index) for
// a value that does not convert, DISP_E_EXCEPTION with the error's
// EXCEPINFO for an error the member raises.
#pragma once

#include "automation/type_info.h"
#include "automation/win32/com_bridge.h"
#include "automation/win32/dual_interface.h"

namespace trevanqo::com {

::HRESULT invoke_dual(const DualFace& face, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* bad_argument);

// GetIDsOfNames from a description: names[0] a member, any case; the
// others its parameters, as the type library names them (a method's or a
// get's; a let's value parameter has no name there).
::HRESULT ids_of_names(const automation::InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* ids);

}  // namespace trevanqo::com
