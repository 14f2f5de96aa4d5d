// The object layer's locale, on Windows: the user's regional settings, as
// the runtime's own text forms use them (LOCALE_USER_DEFAULT).
#include "automation/locale_facts.h"

#include "automation/win32/com_bridge.h"

namespace trevanqo::automation {

namespace {

// One item of the user's locale; `fallback` when the system has none.
std::string locale_item(LCTYPE item, std::string fallback) {
    wchar_t buffer[96];
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer))) <= 0)
        return fallback;
    return com::utf8_of(buffer);
}

LocaleFacts read_user_locale() {
    LocaleFacts facts = LocaleFacts::us();
    facts.decimal_separator = locale_item(LOCALE_SDECIMAL, facts.decimal_separator);
    facts.grouping_separator = locale_item(LOCALE_STHOUSAND, facts.grouping_separator);
    const std::string order = locale_item(LOCALE_IDATE, "0");
    facts.date_order = order == "1"   ? DateOrder::DayMonthYear
                       : order == "2" ? DateOrder::YearMonthDay
                                      : DateOrder::MonthDayYear;
    facts.date_separator = locale_item(LOCALE_SDATE, facts.date_separator);
    facts.time_separator = locale_item(LOCALE_STIME, facts.time_separator);
    facts.twelve_hour_clock = locale_item(LOCALE_ITIME, "0") == "0";
    if (facts.twelve_hour_clock) {
        std::string am = locale_item(LOCALE_S1159, facts.am);
        std::string pm = locale_item(LOCALE_S2359, facts.pm);
        if (!am.empty() && !pm.empty()) {
            facts.am = std::move(am);
            facts.pm = std::move(pm);
        }
    }
    return facts;
}

LocaleFacts& cached() {
    static LocaleFacts facts = read_user_locale();
    return facts;
}

}  // namespace

const LocaleFacts& user_locale() { return cached(); }
void refresh_user_locale() { cached() = read_user_locale(); }

}  // namespace trevanqo::automation
