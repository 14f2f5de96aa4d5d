/*
 * Formats stored values on demand into the caller's string, replacing its old content; numbers and
 * dates ask for the user locale at each call.
 */
#include "receiver/display_texts.h"

#include "automation/error.h"
#include "automation/value_text.h"
#include "receiver/four_decimal.h"
#include "receiver/latin1.h"

namespace trevanqo::receiver {

// The `assign` drops the old text before the number is appended.
void FourDecimalText::format(std::string& out) const {
    out.assign(leading_blank ? 1 : 0, ' ');
    out += four_decimal_text(value, automation::user_locale());
}

void SingleText::format(std::string& out) const { out = automation::text_of_single(value, automation::user_locale()); }

// The check precedes the store, so a refused date leaves the old value.
void DateText::set(automation::Date d) {
    if (!automation::in_date_range(d)) throw automation::Error::overflow();
    value = d;
}

void DateText::format(std::string& out) const { out = automation::text_of_date(value, automation::user_locale()); }

void Latin1Text::format(std::string& out) const { assign_latin1_as_utf8(out, bytes); }

}  // namespace trevanqo::receiver
