// The runtime's conversion of values to text and back, under the user locale.
//
// Text form of a value:
// - a Long: decimal digits, with a leading "-" when negative;
// - a Single: at most 7 significant digits, trailing zeros and a trailing
//   decimal separator dropped, a leading zero below 1, the locale's decimal
//   separator, no grouping; the exponent form (1.2E-05, 1.234568E+07) when
//   the decimal exponent of the value rounded to 7 digits is below -4 or
//   above 6;
// - a Double likewise, with 15 significant digits;
// - a Date: the locale's short date, a space and its long time; the time
//   alone when the day part is 0, the date alone at exactly midnight
//   (US: 1/1/2003 12:34:56 PM). The time of day is rounded to the nearest
//   second first; a Date outside the years 100 to 9999 fails with Overflow;
// - a Boolean: "True" or "False".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/export.h"
#include "automation/locale_facts.h"
#include "automation/variant.h"

namespace trevanqo::automation {

TREVANQO_API std::string text_of_long(std::int32_t value);
TREVANQO_API std::string text_of_single(float value, const LocaleFacts& locale = user_locale());
TREVANQO_API std::string text_of_double(double value, const LocaleFacts& locale = user_locale());
TREVANQO_API std::string text_of_date(Date value, const LocaleFacts& locale = user_locale());
TREVANQO_API std::string text_of_boolean(bool value);
// The text form of any variant value; null and objects fail (Type mismatch).
TREVANQO_API std::string text_of(const Variant& value, const LocaleFacts& locale = user_locale());

// Reads a number by the locale's rules: optional blanks, an optional sign,
// digits, optionally the locale's decimal separator and digits, optional
// blanks. No grouping, no exponent, no inf or nan. Empty when it is none.
TREVANQO_API std::optional<double> parse_locale_number(std::string_view text,
                                                       const LocaleFacts& locale = user_locale());

}  // namespace trevanqo::automation
