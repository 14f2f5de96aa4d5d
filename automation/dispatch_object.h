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
//
// A call costs what it uses: names and identifiers are found in hash tables
// joined once per class, and the converted arguments live inline on the
// stack, built only as far as the member has parameters.
#pragma once

#include "requires_cxx20.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dispatch.h"
#include "error.h"
#include "type_info.h"
#include "export.h"

namespace trevanqo::automation {

// The converted arguments of one call, as a binding sees them: one for
// each parameter of the member. An argument that needs no conversion (it
// has the declared type already, or the parameter is a Variant) is the
// caller's variant itself, as the runtime passes it on; one converted, or
// an omitted optional one holding its default, lives inline here, built
// only when needed. So a call without arguments builds nothing.
class TREVANQO_API Arguments {
public:
    static constexpr std::size_t MAX = 4;

    Arguments() noexcept {}
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() {
        if (built_)
            for (std::size_t i = 0; i < count; ++i)
                if (built_ & (1u << i)) std::destroy_at(&slots_[i].value);
    }

    const Variant& operator[](std::size_t i) const { return *values_[i]; }
    // Writes an output through a by-reference argument. An argument passed
    // by value, or omitted, receives nothing, as with the runtime.
    void set_output(std::size_t i, Variant value);

    // Adds the caller's variant (its target, for a by-reference one) as the
    // next argument, as it is; `original` is the variant the caller passed.
    void add_given(const Variant& value, Variant* original) noexcept {
        values_[count] = &value;
        originals_[count] = original;
        ++count;
    }
    // Adds a value of its own as the next argument: `build(place)`
    // constructs it at `place` (or throws, adding nothing); `original` is
    // the caller's variant it came from, null for an omitted one.
    template <class Build>
    void add_built(Build&& build, Variant* original) {
        Variant* place = &slots_[count].value;
        build(place);
        built_ |= 1u << count;
        values_[count] = place;
        originals_[count] = original;
        ++count;
    }

    // Forgets the arguments added, when only add_given() added them.
    void forget_given() noexcept { count = 0; }

    std::size_t count = 0;  // the arguments added: all of the member's parameters once it runs

private:
    // Storage for a variant that is built only when needed.
    union Slot {
        Slot() noexcept {}
        ~Slot() {}
        Variant value;
    };
    Slot slots_[MAX];
    const Variant* values_[MAX];
    Variant* originals_[MAX];
    unsigned built_ = 0;  // bit i: slot i holds argument i
};

// Looks up a member identifier by name, without regard to ASCII case.
TREVANQO_API HRESULT find_member_id(const InterfaceInfo& info, std::string_view name, DISPID* id);

// Counts the caller's arguments against the member's parameters and
// converts each into `out`, the defaults of omitted optional ones too.
TREVANQO_API HRESULT prepare_arguments(const MemberInfo& member, Variant* args, std::size_t count,
                                       Arguments& out);

// Converts a value to a declared parameter type, or fails with the dispatch
// layer's code.
TREVANQO_API HRESULT convert_argument(const Variant& value, const TypeRef& type, Variant& out);

template <class Self>
struct MemberBinding {
    DISPID id;
    MemberKind kind;
    // Runs the member; `result` receives the return value, if any.
    void (*call)(Self& self, Arguments& args, Variant& result);
};

// An interface's members joined with a class's bindings, found by
// identifier or by name through open-addressed hash tables: one probe, or
// a few, however many members the interface has.
class TREVANQO_API DispatchIndex {
public:
    // A class's binding of a member, its function's type left aside (each
    // class casts back to its own).
    using Call = void (*)();
    struct Binding {
        DISPID id;
        MemberKind kind;
        Call call;
    };
    // One identifier: its get, put and method as described (null when the
    // interface has none), and each one's binding (null when the class
    // binds none).
    // What a member's parameters take as they are: the type of variant
    // whose conversion would be an equal copy, ANY for a Variant
    // parameter, CONVERT (no variant's type) where a conversion has work
    // to do.
    static constexpr VarType ANY = static_cast<VarType>(0xFFFF);
    static constexpr VarType CONVERT = static_cast<VarType>(0xFFFE);
    struct Parameters {
        std::uint8_t count = 0;     // at most Arguments::MAX + 1
        std::uint8_t required = 0;  // the ones not optional; 0xFF when there are more than Arguments::MAX
        VarType takes[Arguments::MAX] = {CONVERT, CONVERT, CONVERT, CONVERT};
    };
    struct Entry {
        DISPID id;
        const MemberInfo* member[3];  // by MemberKind
        Call call[3];                 // by MemberKind
        Parameters parameters[3];     // by MemberKind
        std::int8_t kind_for[8];      // by invoke flags (the low three bits): the kind they ask for, -1 for none
    };

    DispatchIndex(const InterfaceInfo& info, std::span<const Binding> bindings);

    const Entry* find(DISPID id) const noexcept {
        for (std::uint32_t i = slot_of(static_cast<std::uint32_t>(id));; i = (i + 1) & mask_) {
            const std::int16_t e = by_id_[i];
            if (e < 0) return nullptr;
            if (entries_[e].id == id) return &entries_[e];
        }
    }
    // The identifier of the first member named `name` (ASCII case aside),
    // as a search of the description in order finds it.
    HRESULT find_name(std::string_view name, DISPID* id) const noexcept;

    // The kind of member that invoke flags ask for: a put for
    // DISPATCH_PROPERTYPUT; otherwise the method if DISPATCH_METHOD is set
    // and there is one, else the get if DISPATCH_PROPERTYGET is set. -1 for
    // none.
    static int kind_for(const Entry& entry, std::uint16_t flags) noexcept {
        constexpr int GET = static_cast<int>(MemberKind::PropertyGet);
        constexpr int PUT = static_cast<int>(MemberKind::PropertyPut);
        constexpr int METHOD = static_cast<int>(MemberKind::Method);
        if (flags & DISPATCH_PROPERTYPUT) return entry.member[PUT] ? PUT : -1;
        if ((flags & DISPATCH_METHOD) && entry.member[METHOD]) return METHOD;
        if ((flags & DISPATCH_PROPERTYGET) && entry.member[GET]) return GET;
        return -1;
    }

private:
    // Fibonacci hashing: the top bits of the product spread identifiers
    // that differ only in their low bits.
    std::uint32_t slot_of(std::uint32_t hash) const noexcept { return (hash * 0x9E3779B1u) >> shift_; }

    const InterfaceInfo& info_;
    std::vector<Entry> entries_;
    std::vector<std::int16_t> by_id_;    // index into entries_, -1 for a free slot
    std::vector<std::int16_t> by_name_;  // index into info_.members, -1 for a free slot
    std::uint32_t mask_ = 0;
    int shift_ = 32;
};

// Implements the dispatch methods of `Interface` (which derives from
// Dispatch) for `Self`, from `Self::type_info()` and `Self::bindings()`.
template <class Self, class Interface>
class DispatchObject : public Interface {
public:
    HRESULT GetIDsOfNames(const char* name, std::size_t length, DISPID* id) override {
        return index().find_name(std::string_view(name, length), id);
    }

    HRESULT Invoke(DISPID id, std::uint16_t flags, Variant* args, std::size_t count,
                   Variant* result) override {
        return catch_to_hresult([&]() -> HRESULT {
            const DispatchIndex::Entry* entry = index().find(id);
            const int kind = entry ? entry->kind_for[flags & 7] : -1;
            if (kind < 0) return DISP_E_MEMBERNOTFOUND;
            const MemberInfo& member = *entry->member[kind];
            const DispatchIndex::Parameters& parameters = entry->parameters[kind];
            Arguments converted;
            // Each argument given as the member takes it, and the rest
            // optional: nothing to convert. Otherwise the full preparation.
            bool as_given = count >= parameters.required && count <= parameters.count && (count == 0 || args);
            for (std::size_t i = 0; as_given && i < count; ++i) {
                const VarType takes = parameters.takes[i];
                as_given = takes == DispatchIndex::ANY || args[i].type() == takes;
                if (as_given) converted.add_given(args[i].target(), &args[i]);
            }
            if (as_given) {
                for (std::size_t i = count; i < parameters.count; ++i)
                    converted.add_built([&](Variant* place) { std::construct_at(place, member.params[i].default_value); },
                                        nullptr);
            } else {
                converted.forget_given();
                HRESULT hr = prepare_arguments(member, args, count, converted);
                if (failed(hr)) return hr;
            }
            if (!entry->call[kind]) return DISP_E_MEMBERNOTFOUND;
            using Call = void (*)(Self&, Arguments&, Variant&);
            Variant value;
            // Keep the object alive through the call, whatever the member's
            // handlers do with their references.
            Ref<Self> keep(static_cast<Self*>(this));
            reinterpret_cast<Call>(entry->call[kind])(*keep, converted, value);
            if (result) *result = std::move(value);
            return S_OK;
        });
    }

    const InterfaceInfo* GetTypeInfo() override { return &Self::type_info(); }

private:
    static const DispatchIndex& index() {
        static const DispatchIndex joined = [] {
            std::vector<DispatchIndex::Binding> keys;
            for (const MemberBinding<Self>& b : Self::bindings())
                keys.push_back({b.id, b.kind, reinterpret_cast<DispatchIndex::Call>(b.call)});
            return DispatchIndex(Self::type_info(), keys);
        }();
        return joined;
    }
};

}  // namespace trevanqo::automation
