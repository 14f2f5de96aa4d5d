// A dispatch implementation driven by type information.
//
// A class describes its interface once (automation/type_info.h) and binds
// each member to a function of its typed API. DispatchObject then answers
// GetIDsOfNames (case-insensitive) and Invoke: it finds the member by
// identifier and kind, counts the arguments (DISP_E_BADPARAMCOUNT), fills
// in the defaults of optional ones, converts each to its declared type
// (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW), all before the member runs; then
// calls the binding and turns a thrown Error into a result code and error
// info.
#pragma once

#include "requires_cxx20.h"

#include <array>
#include <cstddef>
#include <span>

#include "dispatch.h"
#include "error.h"
#include "type_info.h"

namespace trevanqo::automation {

// The converted arguments of one call, as a binding sees them.
class Arguments {
public:
    static constexpr std::size_t MAX = 4;

    // The argument converted to its declared type (a Variant parameter
    // keeps the caller's value; an omitted optional one holds its default).
    Variant& operator[](std::size_t i) { return values[i]; }
    const Variant& operator[](std::size_t i) const { return values[i]; }
    // Writes an output through a by-reference argument. An argument passed
    // by value, or omitted, receives nothing, as with the runtime.
    void set_output(std::size_t i, Variant value);

    std::size_t count = 0;                   // parameters of the member
    std::array<Variant, MAX> values{};
    std::array<Variant*, MAX> originals{};   // the caller's variants, or null
};

// Looks up a member identifier by name, without regard to ASCII case.
HRESULT find_member_id(const InterfaceInfo& info, std::string_view name, DISPID* id);

// Finds the member for an identifier and the invoke flags, counts and
// converts the arguments into `out`.
HRESULT prepare_call(const InterfaceInfo& info, DISPID id, std::uint16_t flags, Variant* args,
                     std::size_t count, const MemberInfo** member, Arguments& out);

// Converts a value to a declared parameter type, or fails with the dispatch
// layer's code.
HRESULT convert_argument(const Variant& value, const TypeRef& type, Variant& out);

template <class Self>
struct MemberBinding {
    DISPID id;
    MemberKind kind;
    // Runs the member; `result` receives the return value, if any.
    void (*call)(Self& self, Arguments& args, Variant& result);
};

// Implements the dispatch methods of `Interface` (which derives from
// Dispatch) for `Self`, from `Self::type_info()` and `Self::bindings()`.
template <class Self, class Interface>
class DispatchObject : public Interface {
public:
    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        return find_member_id(Self::type_info(), std::string_view(name, length), id);
    }

    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count,
                   Variant* result) override {
        return catch_to_hresult([&]() -> HRESULT {
            const MemberInfo* member = nullptr;
            Arguments converted;
            HRESULT hr = prepare_call(Self::type_info(), id, flags, args, count, &member, converted);
            if (failed(hr)) return hr;
            for (const MemberBinding<Self>& b : Self::bindings()) {
                if (b.id == member->id && b.kind == member->kind) {
                    Variant value;
                    // Keep the object alive through the call, whatever the
                    // member's handlers do with their references.
                    Ref<Self> keep(static_cast<Self*>(this));
                    b.call(*keep, converted, value);
                    if (result) *result = std::move(value);
                    return S_OK;
                }
            }
            return DISP_E_MEMBERNOTFOUND;
        });
    }

    const InterfaceInfo* GetTypeInfo() override { return &Self::type_info(); }
};

}  // namespace trevanqo::automation
