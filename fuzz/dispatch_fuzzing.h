// What the late-bound fuzz targets share: the input as a stream of
// choices, variants decoded from it, a scripted host object, and one
// checked Invoke.
//
// Everything is read from the input front to back; an exhausted input
// reads as zeros, so every input is a complete, repeatable script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "fuzz/invariant.h"
#include "automation/ref.h"
#include "automation/type_info.h"
#include "automation/variant.h"

namespace trevanqo::fuzzing {


class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    // A length byte, then that many bytes (fewer at the end of the input).
    std::string text();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The objects and values one input plays with. Variants hold references
// to the objects; by-reference arguments point at targets kept here, so
// they outlive every call.
class Pool {
public:
    explicit Pool(Choices& in) : in(in) {}

    Choices& in;
    std::vector<automation::Ref<automation::Dispatch>> objects;  // may hold empties
    automation::Variant last_result;
    // Runs one call from the input, `depth` calls deep; set by the target.
    std::function<void(int depth)> nested_call;
    int depth = 0;
    // Whether E_UNEXPECTED is a fake's own failure here, not a sign that an
    // exception other than Error escaped a member.
    bool unexpected_allowed = false;

    // A value of any type: numbers (odd ones often), texts, Null, Empty,
    // Nothing, the pool's objects, the last result.
    automation::Variant value();
    // A value, or a by-reference argument to a new target holding one.
    automation::Variant argument();

private:
    std::deque<automation::Variant> targets_;
};

// A host's object with any names: each call answers from the input with
// a value, a failure (with or without error info, or with another call's
// error info left over), or a call back into the object under test first.
class ScriptedHost final : public automation::RefCounted<automation::Dispatch> {
public:
    static automation::Ref<ScriptedHost> create(Pool& pool);

    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
    automation::HRESULT GetIDsOfNames(const char* name, std::size_t length, automation::DISPID* id) override;
    automation::HRESULT Invoke(automation::DISPID id, std::uint16_t flags, automation::Variant* args,
                               std::size_t count, automation::Variant* result) override;

private:
    explicit ScriptedHost(Pool& pool) : pool_(pool) {}
    Pool& pool_;
};

inline constexpr int MAX_DEPTH = 3;

// Invokes a member of `object` (described by `info`) chosen from the
// input: an identifier of the type information mostly, else any number;
// any flags, 0 to 5 arguments, a result or none. Checks that a failure
// comes with its error info, that a success answers with the declared
// type, and that arguments passed by value come back untouched. Returns
// the call's result code.
automation::HRESULT invoke_from_input(automation::Dispatch& object, const automation::InterfaceInfo& info,
                                      Pool& pool, const automation::MemberInfo** called = nullptr);

// Looks a name up: a member's, in any letter case, or any text.
void lookup_from_input(automation::Dispatch& object, const automation::InterfaceInfo& info, Pool& pool);

// The variant type a member's declared type is handed back as.
automation::VarType var_type_of(const automation::TypeRef& type);

}  // namespace trevanqo::fuzzing
