// Reading the user locale's facts (automation/locale_facts.h) from the
// process environment with the C library: the Linux runtime's source of
// automation::user_locale().
#pragma once

#include <string>
#include <string_view>

#include "automation/locale_facts.h"

namespace trevanqo::platform {

using automation::DateOrder;
using automation::LocaleFacts;

// Reads the locale named by the process environment: LC_ALL, then
// LC_NUMERIC (numbers) or LC_TIME (dates and times), then LANG. The global C
// locale (setlocale) is neither read nor changed.
LocaleFacts locale_from_environment();

namespace detail {
// How the C library's items of a locale become facts: RADIXCHAR and
// THOUSEP for numbers; D_FMT, T_FMT, AM_STR and PM_STR for dates and times.
// Items that cannot be read leave the facts as they are. Apart so that
// locales this machine lacks can be tried.
void apply_numeric_items(std::string_view radix, std::string_view thousands, LocaleFacts& facts);
void apply_time_items(std::string_view date_format, std::string_view time_format, std::string_view am,
                      std::string_view pm, LocaleFacts& facts);
}  // namespace detail

}  // namespace trevanqo::platform
