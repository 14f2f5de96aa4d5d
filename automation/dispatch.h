// The late-bound dispatch interface.
//
// A host looks up a member's dispatch identifier by name (case-insensitive,
// as automation hosts expect), then gets, puts or calls it by identifier.
// Arguments travel in their natural order (first parameter first); a
// by-reference argument is a variant made with Variant::by_ref. A failing
// call returns a failing result code and leaves its details in the thread's
// error info (automation/error.h). Nothing else crosses this interface: no
// C++ exception, no type beyond variants and result codes.
#pragma once

#include "requires_cxx20.h"

#include <cstddef>
#include <cstdint>

#include "guid.h"
#include "ref.h"
#include "result_codes.h"
#include "variant.h"
#include "export.h"

namespace trevanqo::automation {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;

enum InvokeFlags : std::uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

struct InterfaceInfo;

// The identifier of the dispatch interface itself.
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class TREVANQO_API Dispatch : public Unknown {
public:
    // Hands out another interface of the same object, with a reference the
    // caller owns; E_NOINTERFACE when the object has none by that name.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    // The identifier of a member, found by name without regard to case.
    virtual HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) = 0;
    // Calls, gets or puts a member. `result` may be null when none is wanted.
    virtual HRESULT Invoke(DISPID member, std::uint16_t flags, Variant* args, std::size_t count,
                           Variant* result) = 0;
    // The type information of the object's default interface, or null for
    // an object that offers none (a host's own object, for instance).
    virtual const InterfaceInfo* GetTypeInfo() { return nullptr; }

protected:
    ~Dispatch() = default;
};

// QueryInterface for a typed interface that declares a static `iid`.
template <class Interface>
Ref<Interface> query_interface(Dispatch* object) {
    if (!object) return {};
    void* out = nullptr;
    if (failed(object->QueryInterface(Interface::iid, &out)) || !out) return {};
    return Ref<Interface>::adopt(static_cast<Interface*>(out));
}

}  // namespace trevanqo::automation
