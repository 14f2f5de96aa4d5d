// Variant comparison and three-valued logic, as the runtime evaluates
// `a = b` and `x And y` on variants.
//
// - Numbers (Integer, Long, Single, Double, Date as its day count, Boolean
//   as -1 or 0, Empty as 0) compare by value at the wider precision: a
//   Single equals only a Double that is exactly that Single.
// - Strings compare exactly; a string against a number is read as a number
//   by the locale's rules, and fails with Type mismatch when it is none.
// - Any comparison with null gives null.
// - Objects do not compare: Type mismatch.
#pragma once

#include "requires_cxx20.h"

#include "variant.h"
#include "export.h"

namespace trevanqo::automation {

enum class Tristate : signed char { False = 0, True = -1, Null = 1 };

TREVANQO_API Tristate equal(const Variant& a, const Variant& b);

// And: False wins over null; null And True is null.
constexpr Tristate logical_and(Tristate a, Tristate b) {
    if (a == Tristate::False || b == Tristate::False) return Tristate::False;
    if (a == Tristate::Null || b == Tristate::Null) return Tristate::Null;
    return Tristate::True;
}

// Null counts as False where a condition needs a Boolean.
constexpr bool is_true(Tristate t) { return t == Tristate::True; }

}  // namespace trevanqo::automation
