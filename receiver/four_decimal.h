// The monitor window's four-decimal form of a latitude or longitude.
//
// The Single's exact value rounded to four decimal places, an exact tie
// away from zero (a Single can lie exactly halfway: every n + k/32 with k
// odd does, so 35.03125 gives 35.0313), with exactly four digits after the locale's
// decimal separator, a leading zero before it for values below 1, and a
// leading "-" for a negative value (-0 is not negative; -0.00001 gives
// "-0.0000"). The locale's grouping separator splits the integer digits
// into threes from 1000 on (US: 1,000.0000), so within +-180 it never
// groups.
#pragma once

#include <string>

#include "automation/locale_facts.h"

namespace trevanqo::receiver {

std::string four_decimal_text(float value, const automation::LocaleFacts& locale);

}  // namespace trevanqo::receiver
