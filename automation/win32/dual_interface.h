// The vtable half of a dual interface: early-bound clients (VBA with a
// reference to the type library, C++ from the generated declarations) call
// the interface's functions by slot, after IDispatch's seven.
//
// The vtable is built from the interface's description (the same one the
// type library is written from), one slot for each member in order, so
// the library's slot offsets and this vtable cannot drift apart. A class
// may register typed functions for its interface's slots
// (register_typed_vtable): they call the object's typed C++ members
// directly, with no variant or argument list between. Any other slot is a
// small generic function of the slot's index and its number of pointers
// (every function of these interfaces takes pointers only: by-reference
// parameters and the result) that converts them to the layer's variants
// and calls the object's Invoke with the member's dispatch identifier.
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
    void* typed = nullptr;  // the object as the class of the typed functions sees it, or null
};

// Typed functions for the slots of one interface, each taking the
// DualFace* as its `this` and the slot's pointers: `slots` holds one entry
// for each member in order, null where the generic function serves;
// `typed_object` gives the object the functions call (DualFace::typed),
// or null for an object of another class, which keeps the generic vtable.
struct TypedVtable {
    const automation::InterfaceInfo* info = nullptr;
    const void* const* slots = nullptr;
    std::size_t count = 0;
    void* (*typed_object)(automation::Dispatch* inner) = nullptr;
};
// Registered once, before objects of the interface are made (a static
// object's constructor in the server module).
void register_typed_vtable(const TypedVtable& typed);

// Makes `face` the dual face of `info` for an object, or leaves it empty
// when `info` is no dual interface or has more slots than are provided.
void make_dual_face(DualFace& face, const automation::InterfaceInfo* info, IDispatch* owner,
                    automation::Dispatch* inner);

}  // namespace trevanqo::com
