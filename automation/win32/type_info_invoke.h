// IDispatch::Invoke through the type information: ITypeInfo::Invoke on an
// object's dual interface, which checks and converts the arguments by the
// function's description and calls its vtable slot.
//
// Two kinds of arguments are made ready first, since Wine's
// ITypeInfo::Invoke mishandles them and script callers send both:
// - an omitted [optional, defaultvalue] by-reference parameter (the
//   runtime would pass the default as a value where a pointer is
//   expected): it is completed from the description's default;
// - a VT_BYREF|VT_VARIANT argument, as VBScript passes a variable, for a
//   typed by-reference parameter (float*, short*, BSTR*, which Wine
//   refuses with a type mismatch): it is converted into a variable of the
//   parameter's type, passed by reference, and the result copied back.
// Both are ordinary calls for the runtime on Windows, so the same code is
// correct there.
#pragma once

#include "automation/win32/com_bridge.h"

namespace trevanqo::com {

::HRESULT invoke_through_type_info(ITypeInfo* info, void* instance, DISPID member, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* bad_argument);

}  // namespace trevanqo::com
