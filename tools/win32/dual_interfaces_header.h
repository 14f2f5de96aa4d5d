// The C++ declarations of a library's dual interfaces, as text: for each,
// a struct deriving from IDispatch with one pure virtual function per slot
// in the description's order, in the runtime's types, as an early-bound
// client lays the interface out. Written at build time from the same
// description as the type library, so the declared slots and the
// library's cannot differ.
#pragma once

#include <string>

#include "automation/type_info.h"

namespace trevanqo::win32 {

// The header's text. Property gets and lets are named get_X and put_X, as
// the runtime's compilers name them; methods keep their names. Each
// interface also gets a list macro, NAME_SLOTS(X), that expands
// X(interface, function) for every slot in order.
std::string dual_interfaces_header(const automation::LibraryInfo& library);

}  // namespace trevanqo::win32
