/*
 * Gives an object a vtable whose functions early-bound callers reach by slot. make_dual_face
 * checks that the interface fits, picks the typed or the generic vtable and fills in the face. A
 * generic slot packs its pointers into an array for call_slot, which reads them into variants,
 * invokes the inner object and writes the outputs and the result back. The first seven entries
 * forward to the object's own IDispatch, so a face has no reference count of its own. Vtables are
 * built once, kept and shared between faces, and typed functions must be registered before a face
 * can use them.
 */
#include "automation/win32/dual_interface.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace trevanqo::com {

using automation::MemberKind;
using automation::TypeKind;
using automation::TypeRef;
using automation::Variant;

namespace {

// The most members an interface may have. The slot table holds a function for each slot and
// pointer count, 32 times 5 or 160 in all, so raising this adds code for every count.
constexpr std::size_t MAX_SLOTS = 32;
// Counts a member's parameters and its result together. The SlotFunction specialisations and the
// rows of make_slot_table stop at the same number, so they must grow with it.
constexpr std::size_t MAX_POINTERS = 4;

// The value a typed by-reference parameter points at.
Variant read_pointer(const TypeRef& type, void* p) {
    // Each case reads exactly the width the type has in the interface: Integer 16 bits, Long and
    // Enum 32. Reading a wider type would run past the caller's variable.
    switch (type.kind) {
        case TypeKind::Integer: return Variant(std::int16_t{*static_cast<SHORT*>(p)});
        case TypeKind::Long:
        case TypeKind::Enum: return Variant(std::int32_t{*static_cast<LONG*>(p)});
        case TypeKind::Single: return Variant(*static_cast<FLOAT*>(p));
        case TypeKind::Double: return Variant(*static_cast<DOUBLE*>(p));
        case TypeKind::Date: return Variant::date(*static_cast<DATE*>(p));
        case TypeKind::Boolean: return Variant(*static_cast<VARIANT_BOOL*>(p) != VARIANT_FALSE);
        case TypeKind::String: {
            BSTR text = *static_cast<BSTR*>(p);
            // SysStringLen gives 0 for a null BSTR, so a null string reads as an empty one.
            return Variant(utf8_of(text, static_cast<int>(SysStringLen(text))));
        }
        case TypeKind::Variant: return from_com(*static_cast<VARIANT*>(p));
        case TypeKind::Interface: {
            IDispatch* object = *static_cast<IDispatch**>(p);
            return object ? Variant(object_of_com(object)) : Variant::nothing();
        }
        case TypeKind::Void: break;
    }
    // Reached for Void, which has no value to read; call_slot turns the error into
    // DISP_E_TYPEMISMATCH.
    throw automation::Error::type_mismatch();
}

// The interface an object result is handed out as: its dual face when its
// default interface is dual, so that an early-bound caller can call it.
IDispatch* object_result(const Variant& value) {
    // Nothing, and any value that is not an object, goes out as a null pointer.
    if (!value.is_object() || !value.object()) return nullptr;
    IDispatch* object = com_object_of(value.object());
    const automation::InterfaceInfo* info = value.object()->GetTypeInfo();
    if (!info || !info->dual) return object;
    void* face = nullptr;
    // The owner is asked for the dual interface by its GUID. On success the new pointer carries
    // its own reference, so the one from com_object_of is released; on failure the plain IDispatch
    // is handed out instead. The cast holds because a dual vtable begins with IDispatch's seven
    // functions.
    if (SUCCEEDED(object->QueryInterface(guid_of(info->guid), &face)) && face) {
        object->Release();
        return static_cast<IDispatch*>(face);
    }
    return object;
}

// Writes a value where a typed pointer points, in the pointer's type.
void write_pointer(const TypeRef& type, void* p, const Variant& value) {
    // The to_ functions convert to the pointer's type, and an Error they throw is caught in
    // call_slot. For String, Variant and Interface the old content is freed or released first, so
    // the place must hold a valid value or zero when the call starts; invoke_dual zeroes its
    // result for this.
    switch (type.kind) {
        case TypeKind::Integer: *static_cast<SHORT*>(p) = value.to_i2(); return;
        case TypeKind::Long:
        case TypeKind::Enum: *static_cast<LONG*>(p) = value.to_i4(); return;
        case TypeKind::Single: *static_cast<FLOAT*>(p) = value.to_r4(); return;
        case TypeKind::Double: *static_cast<DOUBLE*>(p) = value.to_r8(); return;
        case TypeKind::Date: *static_cast<DATE*>(p) = value.to_date(); return;
        case TypeKind::Boolean: *static_cast<VARIANT_BOOL*>(p) = value.to_bool() ? VARIANT_TRUE : VARIANT_FALSE; return;
        case TypeKind::String: {
            BSTR* text = static_cast<BSTR*>(p);
            SysFreeString(*text);
            *text = bstr_of(value.to_string());
            return;
        }
        case TypeKind::Variant: {
            VARIANT* v = static_cast<VARIANT*>(p);
            VariantClear(v);
            to_com(value, v);
            return;
        }
        case TypeKind::Interface: {
            IDispatch** object = static_cast<IDispatch**>(p);
            if (*object) (*object)->Release();
            *object = object_result(value);
            return;
        }
        case TypeKind::Void: return;
    }
}

// A call through slot `slot` with its pointers: the parameters first, then
// the result's when the member has one.
::HRESULT call_slot(DualFace* face, std::size_t slot, void** pointers) {
    const automation::MemberInfo& member = face->info->members[slot];
    const std::size_t params = member.params.size();
    const bool has_result = member.result.kind != TypeKind::Void;
    // Checked before the member runs, so a call without a place for its result has no side
    // effects.
    if (has_result && !pointers[params]) return E_POINTER;
    // `values` holds the data and `args` holds references into it, so whatever the member assigns
    // to a parameter is found in `values` after the call.
    std::array<Variant, MAX_POINTERS> values;
    std::array<Variant, MAX_POINTERS> args;
    std::size_t given = 0;
    try {
        for (; given < params; ++given) {
            // A compiled caller passes every pointer, an optional
            // parameter's too; a null one is a fault of the caller's.
            if (!pointers[given]) return E_POINTER;
            const automation::ParamInfo& p = member.params[given];
            // An output is not read: its variant starts Empty, whatever the caller's variable
            // holds.
            if (!p.result) values[given] = read_pointer(p.type, pointers[given]);
            args[given] = Variant::by_ref(values[given]);
        }
    } catch (const automation::Error&) {
        // Thrown by read_pointer, before the member has run.
        return DISP_E_TYPEMISMATCH;
    }
    // A get and a let may share one identifier, so the slot's kind must go along as the flag to
    // tell Invoke which of the two is meant.
    const std::uint16_t flags = member.kind == MemberKind::PropertyGet   ? DISPATCH_PROPERTYGET
                                : member.kind == MemberKind::PropertyPut ? DISPATCH_PROPERTYPUT
                                                                         : DISPATCH_METHOD;
    Variant result;
    // Drops what an earlier call left, so that an error reported below belongs to this one.
    automation::clear_error_info();
    // `given` equals `params` here, as every earlier exit from the loop has returned. A member
    // without a result passes null.
    automation::HRESULT hr = face->inner->Invoke(member.id, flags, args.data(), given, has_result ? &result : nullptr);
    if (!automation::failed(hr)) {
        try {
            // Only results go back: what the member read stays as it was.
            for (std::size_t i = 0; i < given; ++i)
                if (member.params[i].result) write_pointer(member.params[i].type, pointers[i], values[i]);
            if (has_result) write_pointer(member.result, pointers[params], result);
            return S_OK;
        } catch (const automation::Error& e) {
            // The member succeeded, but an output or the result did not convert to its pointer's
            // type. That Error is reported as if the member had raised it, although the member's
            // effects and the outputs already written stay.
            automation::set_error_info(e);
            hr = e.number();
        }
    }
    // The error info for the caller's IErrorInfo; the number as it is.
    report_error(hr, guid_of(face->info->guid), nullptr);
    return hr;
}

// The function in one slot, by the slot's index and its number of
// pointers: stdcall callers (32-bit) need the exact count.
template <std::size_t Slot, std::size_t Count>
struct SlotFunction;
// A slot without pointers still needs an array to pass, and C++ has no empty ones. The null in it
// is not read, because call_slot sees neither parameters nor a result.
template <std::size_t Slot>
struct SlotFunction<Slot, 0> {
    static ::HRESULT STDMETHODCALLTYPE call(DualFace* face) {
        void* p[] = {nullptr};
        return call_slot(face, Slot, p);
    }
};
// Each specialisation is a static function whose first argument is the DualFace, which is what a
// COM caller passes as `this`. A get with one parameter lands here: `a` is the parameter and `b`
// the place for the result.
template <std::size_t Slot>
struct SlotFunction<Slot, 1> {
    static ::HRESULT STDMETHODCALLTYPE call(DualFace* face, void* a) {
        void* p[] = {a};
        return call_slot(face, Slot, p);
    }
};
template <std::size_t Slot>
struct SlotFunction<Slot, 2> {
    static ::HRESULT STDMETHODCALLTYPE call(DualFace* face, void* a, void* b) {
        void* p[] = {a, b};
        return call_slot(face, Slot, p);
    }
};
template <std::size_t Slot>
struct SlotFunction<Slot, 3> {
    static ::HRESULT STDMETHODCALLTYPE call(DualFace* face, void* a, void* b, void* c) {
        void* p[] = {a, b, c};
        return call_slot(face, Slot, p);
    }
};
template <std::size_t Slot>
struct SlotFunction<Slot, 4> {
    static ::HRESULT STDMETHODCALLTYPE call(DualFace* face, void* a, void* b, void* c, void* d) {
        void* p[] = {a, b, c, d};
        return call_slot(face, Slot, p);
    }
};

using SlotTable = std::array<std::array<const void*, MAX_POINTERS + 1>, MAX_SLOTS>;

// Expands to one row for each slot, and in each row one function for each count from 0 to 4, so
// the table is indexed as [slot][pointers].
template <std::size_t... Slots>
constexpr SlotTable make_slot_table(std::index_sequence<Slots...>) {
    return {{{reinterpret_cast<const void*>(&SlotFunction<Slots, 0>::call),
              reinterpret_cast<const void*>(&SlotFunction<Slots, 1>::call),
              reinterpret_cast<const void*>(&SlotFunction<Slots, 2>::call),
              reinterpret_cast<const void*>(&SlotFunction<Slots, 3>::call),
              reinterpret_cast<const void*>(&SlotFunction<Slots, 4>::call)}...}};
}

const SlotTable& slot_table() {
    static const SlotTable table = make_slot_table(std::make_index_sequence<MAX_SLOTS>());
    return table;
}

// IUnknown and IDispatch, answered by the object itself.
::HRESULT STDMETHODCALLTYPE face_query_interface(DualFace* face, REFIID iid, void** out) {
    // QueryInterface goes to the owner, so a client that asks a face for IUnknown gets the
    // object's answer, as COM's identity rule requires.
    return face->owner->QueryInterface(iid, out);
}
// Counts on the owner: a client holding only a face keeps the whole object alive.
ULONG STDMETHODCALLTYPE face_add_ref(DualFace* face) { return face->owner->AddRef(); }
ULONG STDMETHODCALLTYPE face_release(DualFace* face) { return face->owner->Release(); }
::HRESULT STDMETHODCALLTYPE face_get_type_info_count(DualFace* face, UINT* count) {
    return face->owner->GetTypeInfoCount(count);
}
::HRESULT STDMETHODCALLTYPE face_get_type_info(DualFace* face, UINT index, LCID lcid, ITypeInfo** out) {
    return face->owner->GetTypeInfo(index, lcid, out);
}
::HRESULT STDMETHODCALLTYPE face_get_ids_of_names(DualFace* face, REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                                  DISPID* ids) {
    return face->owner->GetIDsOfNames(iid, names, count, lcid, ids);
}
::HRESULT STDMETHODCALLTYPE face_invoke(DualFace* face, DISPID member, REFIID iid, LCID lcid, WORD flags,
                                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* bad) {
    return face->owner->Invoke(member, iid, lcid, flags, params, result, exception, bad);
}

// The list is a local static so that it is constructed at its first use. Registrations come from
// constructors of static objects in other files, whose order against a global here would not be
// fixed.
std::vector<TypedVtable>& typed_vtables() {
    static std::vector<TypedVtable> registered;
    return registered;
}

const TypedVtable* typed_vtable_of(const automation::InterfaceInfo& info) {
    // Descriptions are matched by address, not by GUID, so a class must register the same
    // InterfaceInfo object that its instances report.
    for (const TypedVtable& t : typed_vtables())
        if (t.info == &info) return &t;
    return nullptr;
}

// The vtable of one interface, with its typed functions or without, built
// at first use and kept.
const void* const* vtable_of(const automation::InterfaceInfo& info, const TypedVtable* typed) {
    // The key includes whether typed functions are used, because objects of different classes may
    // share an interface and need different vtables. Faces keep raw pointers into these vectors;
    // that works because entries are not removed and a std::map does not move its nodes when it
    // grows.
    static std::map<std::pair<const automation::InterfaceInfo*, bool>, std::vector<const void*>> vtables;
    const CacheLock lock;
    const auto key = std::make_pair(&info, typed != nullptr);
    auto found = vtables.find(key);
    if (found != vtables.end()) return found->second.data();
    // The order is fixed by COM: IUnknown's three functions, then IDispatch's four. Members start
    // at index 7, which call_slot in dual_invoke.cpp counts on.
    std::vector<const void*> table = {
        reinterpret_cast<const void*>(&face_query_interface),  reinterpret_cast<const void*>(&face_add_ref),
        reinterpret_cast<const void*>(&face_release),          reinterpret_cast<const void*>(&face_get_type_info_count),
        reinterpret_cast<const void*>(&face_get_type_info),    reinterpret_cast<const void*>(&face_get_ids_of_names),
        reinterpret_cast<const void*>(&face_invoke)};
    for (std::size_t slot = 0; slot < info.members.size(); ++slot) {
        const automation::MemberInfo& m = info.members[slot];
        const std::size_t pointers = m.params.size() + (m.result.kind != TypeKind::Void ? 1 : 0);
        // A typed list may be shorter than the interface or have null entries; both fall back to
        // the generic function.
        const void* own = typed && slot < typed->count ? typed->slots[slot] : nullptr;
        // Both indexes stay in range only because make_dual_face has called `fits` first.
        table.push_back(own ? own : slot_table()[slot][pointers]);
    }
    return vtables.emplace(key, std::move(table)).first->second.data();
}

// One member that does not fit rules out the whole interface, since leaving out a slot would shift
// all those after it. Three parameters and a result make 4 pointers and pass; four and a result
// make 5 and do not.
bool fits(const automation::InterfaceInfo& info) {
    if (info.members.size() > MAX_SLOTS) return false;
    for (const automation::MemberInfo& m : info.members) {
        if (m.params.size() + (m.result.kind != TypeKind::Void ? 1 : 0) > MAX_POINTERS) return false;
        for (const automation::ParamInfo& p : m.params)
            if (!p.by_ref) return false;  // a value parameter would not be a pointer
    }
    return true;
}

}  // namespace

// Copies the struct but not what it points at, so the description and the slot array must stay
// alive.
void register_typed_vtable(const TypedVtable& typed) { typed_vtables().push_back(typed); }

void make_dual_face(DualFace& face, const automation::InterfaceInfo* info, IDispatch* owner,
                    automation::Dispatch* inner) {
    // Emptied first, so every early return leaves a null vtable, the sign that there is no dual
    // face.
    face = DualFace{};
    if (!info || !info->dual || !fits(*info)) return;
    const TypedVtable* typed = typed_vtable_of(*info);
    // A null from typed_object means the object is of another class. It must then get the generic
    // vtable, because the typed functions would find no object in `typed`.
    void* object = typed ? typed->typed_object(inner) : nullptr;
    face.vtable = vtable_of(*info, object ? typed : nullptr);
    // Stored without taking a reference, as the face is meant to belong to the object itself; it
    // must not be used after that object is gone.
    face.owner = owner;
    face.inner = inner;
    face.info = info;
    face.typed = object;
}

}  // namespace trevanqo::com
