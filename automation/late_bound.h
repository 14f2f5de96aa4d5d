// Late-bound access from the system's own code: get, put or call a member
// of whatever object a variant holds, by name, at call time.
//
// Failures throw Error as the runtime reports them to the language:
// - the variant holds no object: Object required (0x800A01A8);
// - the object lacks the name, or refuses the put: Object doesn't support
//   this property or method (0x800A01B6);
// - the member itself fails: its own error, unchanged.
#pragma once

#include "requires_cxx20.h"

#include <span>
#include <string_view>

#include "dispatch.h"
#include "variant.h"
#include "export.h"

namespace trevanqo::automation {

TREVANQO_API Variant get_property(const Variant& object, std::string_view name);
TREVANQO_API void put_property(const Variant& object, std::string_view name, const Variant& value);
TREVANQO_API Variant call_method(const Variant& object, std::string_view name, std::span<Variant> args = {});

// The same on an object already in hand.
TREVANQO_API Variant get_property(Dispatch& object, std::string_view name);
TREVANQO_API void put_property(Dispatch& object, std::string_view name, const Variant& value);
TREVANQO_API Variant call_method(Dispatch& object, std::string_view name, std::span<Variant> args = {});

// Throws the error that a failed Invoke left, mapped the way the language
// reports late-bound failures (unknown name or member: 0x800A01B6).
[[noreturn]] TREVANQO_API void throw_invoke_error(HRESULT hr);

}  // namespace trevanqo::automation
