// The vtable half of a dual interface: early-bound clients (VBA with a
// reference to the type library, C++ from the generated declarations) call
// the interface's functions by slot, after IDispatch's seven.
//
// The vtable is built from the interface's description (the same one the
// type library is written from), one slot for each member in order, so
// the library's slot offsets and this vtable cannot drift apart. Every
// function of these interfaces takes pointers only (by-reference
// parameters and the result), so each slot is a small function of the
// slot's index and its number of pointers that converts them to the
// layer's variants and calls the object's Invoke with the member's
// dispatch identifier: the same path a late-bound call takes.
#pragma once

#include "automation/type_info.h"
#include "automation/win32/com_bridge.h"

namespace trevanqo::com {

// One dual face of an object: the vtable pointer comes first, as a COM
// interface pointer expects.
struct DualFace {
    const void* const* vtable = nullptr;
    IDispatch* owner = nullptr;             // the object's own IDispatch, for IUnknown and IDispatch
    automation::Dispatch* inner = nullptr;  // the object of the layer that the slots call
    const automation::InterfaceInfo* info = nullptr;
};

// Makes `face` the dual face of `info` for an object, or leaves it empty
// when `info` is no dual interface or has more slots than are provided.
void make_dual_face(DualFace& face, const automation::InterfaceInfo* info, IDispatch* owner,
                    automation::Dispatch* inner);

}  // namespace trevanqo::com
